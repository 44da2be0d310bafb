// The desktop's own words for its file manager and its trash: a student on
// Linux looks for "Files" and "Trash", not Explorer and the Recycle Bin.
export interface DesktopWords {
  fileManager: string;
  trash: string;
}

export function desktopWords(userAgent: string = navigator.userAgent): DesktopWords {
  if (/Windows/.test(userAgent)) return { fileManager: "Explorer", trash: "Recycle Bin" };
  if (/Macintosh|Mac OS X/.test(userAgent)) return { fileManager: "Finder", trash: "Trash" };
  return { fileManager: "Files", trash: "Trash" };
}
