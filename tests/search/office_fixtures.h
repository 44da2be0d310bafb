/*
 * Turns small texts held in this header into real office files, PDFs and zip containers by running
 * outside tools. office_fixtures() hashes its four sources into a folder name under the system's
 * temporary directory, converts them in a private folder beside it and puts the result in place
 * with one rename; later calls in the same process return the same path. The two write_ helpers
 * keep no such cache and run python3 on every call, for the path the caller gives. A tool that
 * fails ends in std::runtime_error, so soffice and python3 must be installed where these files are
 * made.
 */
#pragma once
// Real office files and PDFs for the search tests, made once per test
// program by LibreOffice headless from small flat OpenDocument sources:
//   reader.docx / reader.pdf  eight pages; page 7 alone holds "mitochondrion"
//   deck.pptx                 three slides; slide 2 alone holds "Krebs"
//   marks.xlsx                sheet "Gradebook" with the text "Titration lab"
//   locked/reader.pdf         a one-page reader, encrypted with a password
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace tl::testing {

// Only locked/reader.pdf is made from this text; reader.docx and the open reader.pdf come from
// kReaderHtml. The bold span starts inside "photosynthesis", so the word is split over two runs
// and is found whole only if the runs are joined without a space.
inline const char* kReaderFodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:xsl-formatting-objects:xmlns:xsl-fo-compatible:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Cell Biology Reader</dc:title></office:meta>
<office:automatic-styles><style:style style:name="PB" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style><style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles>
<office:body><office:text>
<text:p>Page one: Café au lait and photo<text:span text:style-name="B">synthesis</text:span> basics.</text:p>
<text:p text:style-name="PB">Page two filler.</text:p>
<text:p text:style-name="PB">Page three filler.</text:p>
<text:p text:style-name="PB">Page four filler.</text:p>
<text:p text:style-name="PB">Page five filler.</text:p>
<text:p text:style-name="PB">Page six filler.</text:p>
<text:p text:style-name="PB">Page seven: oxidative phosphorylation happens in the mitochondrion.</text:p>
<text:p text:style-name="PB">Page eight filler.</text:p>
</office:text></office:body></office:document>
)";

// Writer's HTML import keeps page breaks that a flat document's styles lose.
inline const char* kReaderHtml = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Cell Biology Reader</title></head><body>
<p>Page one: Café au lait and photo<b>synthesis</b> basics.</p>
<p style="page-break-before: always">Page two filler.</p>
<p style="page-break-before: always">Page three filler.</p>
<p style="page-break-before: always">Page four filler.</p>
<p style="page-break-before: always">Page five filler.</p>
<p style="page-break-before: always">Page six filler.</p>
<p style="page-break-before: always">Page seven: oxidative phosphorylation happens in the mitochondrion.</p>
<p style="page-break-before: always">Page eight filler.</p>
</body></html>
)";

// The order of the draw:page elements gives the slide numbers, so the Krebs text must stay second
// for a test to expect deck.pptx#2.
inline const char* kDeckFodp = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
<draw:page draw:name="one"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Lecture three introduction</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="two"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>The Krebs cycle in detail</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="three"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Summary and questions</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document>
)";

// A single row of two string cells. "Gradebook" stands only in the table:name attribute and in no
// cell.
inline const char* kMarksFods = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="Gradebook"><table:table-row><table:table-cell office:value-type="string"><text:p>Assignment</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Titration lab</text:p></table:table-cell></table:table-row></table:table>
</office:spreadsheet></office:body></office:document>
)";

// The folder holding the converted files. LibreOffice takes a while, and
// ctest runs each test in a process of its own, so the files are made once
// into a folder named after their sources and reused while those stay the same.
inline const std::filesystem::path& office_fixtures() {
  // The lambda runs at the first call, and other threads wait for it. If it throws, the static
  // stays unset and the next call tries again.
  static const std::filesystem::path ready = [] {
    // Only the source texts enter the hash, so an edit to a conversion command alone leaves the
    // folder name as it was.
    std::uint64_t h = 1469598103934665603ull;
    for (const char* src : {kReaderHtml, kReaderFodt, kDeckFodp, kMarksFods})
      for (const char* c = src; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    auto final_dir = std::filesystem::temp_directory_path() / ("tallyleaf-search-fixtures-" + std::to_string(h));
    // The marker is written after the five outputs have been checked, so a folder that has it is
    // complete.
    if (std::filesystem::exists(final_dir / "done")) return final_dir;

    // mkdtemp fills in the X characters in place, so tmpl holds the real name afterwards. The
    // working folder has the same parent as final_dir, which lets the rename below work as a
    // single step within one file system.
    std::string tmpl = final_dir.string() + ".XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    std::filesystem::path d = tmpl;
    write_file(d / "src/reader.html", kReaderHtml);
    write_file(d / "src/reader.fodt", kReaderFodt);
    write_file(d / "src/deck.fodp", kDeckFodp);
    write_file(d / "src/marks.fods", kMarksFods);
    // A profile folder of its own keeps this soffice apart from another one running at the same
    // time, such as a parallel test's or the user's. After the cd, the source and output paths can
    // be relative.
    std::string soffice = "cd '" + d.string() + "' && soffice -env:UserInstallation=file://" + d.string() +
                          "/profile --headless ";
    const std::string quiet = " >/dev/null 2>&1";
    // The encrypted PDF goes to its own folder because it shares the base name reader.pdf with the
    // open one. The JSON filter options are in single quotes, so the shell leaves their double
    // quotes alone.
    const std::string commands[] = {
        soffice + "--convert-to 'docx:MS Word 2007 XML' --outdir . src/reader.html" + quiet,
        soffice + "--convert-to pdf --outdir . src/reader.html" + quiet,
        soffice + "--convert-to pptx --outdir . src/deck.fodp" + quiet,
        soffice + "--convert-to xlsx --outdir . src/marks.fods" + quiet,
        soffice + "--convert-to 'pdf:writer_pdf_Export:{\"EncryptFile\":{\"type\":\"boolean\",\"value\":\"true\"},"
                  "\"DocumentOpenPassword\":{\"type\":\"string\",\"value\":\"secret\"}}' --outdir locked src/reader.fodt" +
            quiet,
    };
    for (const auto& c : commands)
      if (std::system(c.c_str()) != 0) throw std::runtime_error("LibreOffice failed: " + c);
    // soffice can exit with 0 without having written a file, so each output is looked for by name.
    for (const char* f : {"reader.docx", "reader.pdf", "deck.pptx", "marks.xlsx", "locked/reader.pdf"})
      if (!std::filesystem::exists(d / f)) throw std::runtime_error(std::string("LibreOffice made no ") + f);
    std::error_code ec;
    // The profile is of no use after the conversions. A failure to delete it goes into ec and is
    // ignored.
    std::filesystem::remove_all(d / "profile", ec);
    write_file(d / "done", "");
    // Another test process may have finished first; then its copy is used.
    std::filesystem::rename(d, final_dir, ec);
    // A directory cannot be renamed onto one that has files in it, so the process that comes
    // second gets an error here and drops its own copy.
    if (ec) std::filesystem::remove_all(d, ec);
    return final_dir;
  }();
  return ready;
}

// A docx whose one part inflates to `megabytes` MB of spaces: a small file
// declaring a huge part (made with Python's zipfile, streamed).
inline void write_compression_bomb(const std::filesystem::path& file, int megabytes) {
  // The part is written in blocks of 1 MiB, so Python never holds all of it: 200 gives 200 x
  // 1,048,576 = 209,715,200 bytes. force_zip64 is needed because the size is not known when the
  // part is opened.
  std::string cmd = "python3 -c \"import zipfile,sys\n"
                    "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                    "w=z.open('word/document.xml','w',force_zip64=True)\n"
                    "b=b' '*(1<<20)\n"
                    "[w.write(b) for _ in range(int(sys.argv[2]))]\n"
                    "w.close();z.close()\" '" +
                    file.string() + "' " + std::to_string(megabytes);
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot make the compression bomb");
}

// A zip container holding the given parts, stored as they are.
inline void write_zip(const std::filesystem::path& file, const std::map<std::string, std::string>& parts) {
  // The parts become files first, so the command line carries only their names and a body may hold
  // quotes or newlines. They are deflated in the archive and inflate to the same bytes.
  TempDir src;
  std::string names;
  for (const auto& [name, body] : parts) {
    write_file(src / name, body);
    // Names are wrapped in single quotes for the shell, so a name must not contain one itself.
    names += " '" + name + "'";
  }
  // The cd makes each entry's name relative, such as word/document.xml. It also means that `file`
  // must be an absolute path.
  std::string cmd = "cd '" + src.path().string() + "' && python3 -c \"import zipfile,sys\n"
                    "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                    "[z.write(n) for n in sys.argv[2:]]\n"
                    "z.close()\" '" + file.string() + "'" + names;
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot make the zip");
}

}  // namespace tl::testing
