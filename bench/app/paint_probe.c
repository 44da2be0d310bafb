/* Starts a program and reports, in milliseconds, when the pixel (x, y) of
 * the X screen first turns dark: the moment the program's first real view
 * is on screen. The program is then left running for the caller (its pid
 * is printed) unless --kill is given.
 *
 *   paint_probe [--kill] <x> <y> <timeout-ms> -- program args...
 * prints: "<ms> <pid>"
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  int kill_after = 0, i = 1;
  if (i < argc && strcmp(argv[i], "--kill") == 0) kill_after = 1, i++;
  if (argc - i < 5 || strcmp(argv[i + 3], "--") != 0) {
    fprintf(stderr, "usage: paint_probe [--kill] x y timeout-ms -- program args...\n");
    return 2;
  }
  int x = atoi(argv[i]), y = atoi(argv[i + 1]);
  double timeout = atof(argv[i + 2]);
  char **cmd = argv + i + 4;

  Display *dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "paint_probe: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(dpy);
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execvp(cmd[0], cmd);
    _exit(127);
  }
  for (;;) {
    XImage *img = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = img ? XGetPixel(img, 0, 0) : 0xffffff;
    if (img) XDestroyImage(img);
    int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    double t = now_ms() - start;
    if (r < 60 && g < 60 && b < 60) {
      printf("%.1f %d\n", t, pid);
      break;
    }
    if (t > timeout || waitpid(pid, NULL, WNOHANG) == pid) {
      printf("timeout %d\n", pid);
      kill_after = 1;
      break;
    }
    usleep(2000);
  }
  fflush(stdout);
  XCloseDisplay(dpy);
  if (kill_after) {
    kill(-pid, SIGTERM);
    waitpid(pid, NULL, 0);
  }
  return 0;
}
