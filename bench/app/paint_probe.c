/* Starts a program and reports, in milliseconds, when the pixel (x, y) of
 * the X screen is dark while the pixel (lx, ly) is light: the moment the
 * program's first real view is on screen (the empty screen is all black, a
 * window not yet painted all white). The program is then left running for
 * the caller (its pid is printed) unless --kill is given.
 *
 *   paint_probe [--kill] <x> <y> <lx> <ly> <timeout-ms> -- program args...
 * prints: "<ms> <pid>"
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xatom.h>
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

/* The brightest channel of one screen pixel. */
static int brightness(Display *dpy, Window root, int x, int y) {
  XImage *img = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 128;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  int m = r > g ? r : g;
  return m > b ? m : b;
}

static int painted(Display *dpy, Window root, int x, int y, int lx, int ly) {
  return brightness(dpy, root, x, y) < 60 && brightness(dpy, root, lx, ly) > 180;
}

/* The _NET_WM_PID of the topmost viewable window at (x, y), 0 if unknown.
 * A window of another process (an earlier run's, not yet gone) must not pass
 * for the program's first paint. */
static long window_pid_at(Display *dpy, Window root, int x, int y) {
  Window parent, *children = NULL;
  unsigned int count = 0;
  long pid = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return 0;
  Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", True);
  for (int k = (int)count - 1; k >= 0 && net_wm_pid != None; k--) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[k], &a) || a.map_state != IsViewable) continue;
    if (x < a.x || y < a.y || x >= a.x + a.width || y >= a.y + a.height) continue;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = NULL;
    if (XGetWindowProperty(dpy, children[k], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success && data && items == 1 && format == 32)
      pid = *(long *)data;
    if (data) XFree(data);
    break;
  }
  if (children) XFree(children);
  return pid;
}

int main(int argc, char **argv) {
  int kill_after = 0, i = 1;
  if (i < argc && strcmp(argv[i], "--kill") == 0) kill_after = 1, i++;
  if (argc - i < 7 || strcmp(argv[i + 5], "--") != 0) {
    fprintf(stderr, "usage: paint_probe [--kill] x y lx ly timeout-ms -- program args...\n");
    return 2;
  }
  int x = atoi(argv[i]), y = atoi(argv[i + 1]);
  int lx = atoi(argv[i + 2]), ly = atoi(argv[i + 3]);
  double timeout = atof(argv[i + 4]);
  char **cmd = argv + i + 6;

  Display *dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "paint_probe: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(dpy);
  /* A window of the previous run may still be going away: start once its
   * pixels no longer pass for a painted view. */
  for (double t0 = now_ms(); now_ms() - t0 < 5000;) {
    if (!painted(dpy, root, x, y, lx, ly)) break;
    usleep(2000);
  }
  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execvp(cmd[0], cmd);
    _exit(127);
  }
  for (;;) {
    double t = now_ms() - start;
    if (painted(dpy, root, x, y, lx, ly)) {
      long owner = window_pid_at(dpy, root, x, y);
      if (owner == 0 || owner == pid) {
        printf("%.1f %d\n", t, pid);
        break;
      }
      static int told = 0;
      if (!told++) fprintf(stderr, "paint_probe: the pixels are another process's window (%ld), waiting\n", owner);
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
