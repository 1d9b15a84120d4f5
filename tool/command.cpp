// The tool's command: arguments in, a copy written, messages on stderr.
#include "command.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "console.h"
#include "document.h"
#include "input.h"
#include "output.h"
#include "writer.h"

namespace quorvel {

namespace {

const char kUsageText[] =
    "usage: quorvel [--verbose] [--plain] INPUT output OUTPUT\n"
    "       quorvel --help | --version\n"
    "Writes a clean copy of the PDF file INPUT to OUTPUT, repairing a damaged\n"
    "cross-reference table or stream lengths where it can. OUTPUT is replaced\n"
    "only once the new copy is complete. An encrypted INPUT that opens without\n"
    "a password is copied encrypted the same way.\n"
    "An INPUT with object streams or a cross-reference stream gets a copy in\n"
    "that compact form, its objects packed into compressed object streams;\n"
    "--plain writes every object on its own under a classic cross-reference\n"
    "table instead, for old readers and for diffing.\n"
    "  -v, --verbose  a one-line summary on stderr; every content stream is\n"
    "                 checked for damage, not only in files that show some\n"
    "OUTPUT must not be INPUT itself, under any name.\n"
    "exit status: 0 done, 2 usage, 3 INPUT unreadable, 4 not a PDF or beyond\n"
    "repair, 5 INPUT encrypted and cannot be opened, 6 OUTPUT not writable,\n"
    "1 internal error.\n";

const char kNeedsPassword[] = "is protected by a password; quorvel cannot open it";
const char kUnknownEncryption[] = "is encrypted in a way quorvel cannot read";
const char kDamagedEncryption[] = "is encrypted, but its encryption settings are damaged";
const char kIdLost[] =
    "is encrypted, and the file ID its key is made from is lost (the file is cut short or its trailer damaged); "
    "quorvel cannot decrypt it";

const char kUndecided[] =
    "holds an encryption dictionary that no trailer names (the file is cut short or its trailer damaged), its key "
    "cannot be made, and its objects do not tell whether they are encrypted; quorvel cannot copy it safely";

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

std::string name_of(const FileName& file) { return display_name(file); }

std::string lowercase_first(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

int fail(int code, const std::string& message) {
  print_line(Stream::Err, "quorvel: " + message);
  return code;
}

// Why the input cannot be read, told by what the name stands for where that says more
// than the system's reason does.
int fail_input(const FileName& input, const std::string& reason) {
  switch (kind_of(input)) {
    case FileKind::Missing: return fail(kUnreadable, name_of(input) + " was not found");
    case FileKind::Folder: return fail(kUnreadable, name_of(input) + " is a folder, not a PDF file");
    case FileKind::Drive: return fail(kUnreadable, name_of(input) + " is a drive, not a PDF file");
    default: return fail(kUnreadable, name_of(input) + " cannot be read: " + lowercase_first(reason));
  }
}

// Like a file too large to map: the input asks for more than this computer
// can give, which no repair of the tool would change.
int fail_out_of_memory(const FileName& input) {
  return fail(kUnreadable, name_of(input) + " holds more than fits in memory; quorvel ran out of memory reading it");
}

// A reason that already says "not a PDF file" is told as it is, not wrapped in the same words again.
int fail_damaged(const FileName& input, const std::string& what) {
  const std::string kNotPdf = "not a PDF file";
  if (what.compare(0, kNotPdf.size(), kNotPdf) == 0) return fail(kNotRepairable, name_of(input) + " is " + what);
  return fail(kNotRepairable, name_of(input) + " is not a PDF file, or is damaged beyond repair (" + what + ")");
}

// Writing the copy over the input would replace the original with it.
int fail_same_file(const FileName& output) {
  return fail(kUnwritable, name_of(output) + " is the input file itself; give the copy another name");
}

// An output name that stands for something other than a file is refused before
// anything is written.
bool output_is_not_a_file(const FileName& output, int& code) {
  const char* what = nullptr;
  switch (kind_of(output)) {
    case FileKind::Folder: what = " is a folder; give the copy a file name"; break;
    case FileKind::Drive: what = " is a drive; give the copy a file name"; break;
    case FileKind::Device: what = " is a device, not a file the copy can be written to"; break;
    default: return false;
  }
  code = fail(kUnwritable, name_of(output) + what);
  return true;
}

int fail_output(const FileName& output, const std::string& reason) {
  return fail(kUnwritable, name_of(output) + " cannot be written: " + reason);
}

// A viewer showing the last copy keeps it from being replaced; the system
// calls that "access denied", which sends a person looking at permissions.
int fail_held_open(const FileName& output) {
  return fail(kUnwritable, name_of(output) + " is open in another program, which keeps it from being replaced; "
                                             "close it there, then convert again");
}

int refuse(const FileName& file, const Refused& r) {
  const char* why = r.reason == Refusal::Password         ? kNeedsPassword
                    : r.reason == Refusal::UnknownHandler ? kUnknownEncryption
                    : r.reason == Refusal::IdLost         ? kIdLost
                    : r.reason == Refusal::Undecided      ? kUndecided
                                                          : kDamagedEncryption;
  return fail(kEncrypted, name_of(file) + " " + why);
}

// A file that its owner has made read-only stays as it is, on every system:
// replacing it would go against what they asked for.
int fail_read_only(const FileName& output) {
  return fail(kUnwritable, name_of(output) + " is read-only; quorvel does not replace it");
}

// "Saved output.pdf in C:\Users\me\Documents (3 pages)", and when a file of
// that name was there before, that it is gone: it may have been the user's own.
std::string saved_line(const FileName& output, size_t pages, bool replaced) {
#if defined(_WIN32)
  const char kSeparators[] = "\\/:";
#else
  const char kSeparators[] = "/";
#endif
  std::string name = name_of(output);
  size_t separator = name.find_last_of(kSeparators);
  if (separator != std::string::npos) name = name.substr(separator + 1);
  std::string count = std::to_string(pages) + (pages == 1 ? " page" : " pages");
  std::string line = "Saved " + name + " in " + display_name(folder_of(output)) + " (" + count + ")";
  return replaced ? line + "; replaced the earlier " + name : line;
}

// One line each, capped, so a badly damaged file cannot flood the console.
void print_warnings(const Report& r) {
  for (const std::string& line : r.lines()) print_line(Stream::Err, "warning: " + line);
  if (r.total() > r.lines().size())
    print_line(Stream::Err, "warning: and " + std::to_string(r.total() - r.lines().size()) + " more like these");
  for (const std::string& line : r.summary()) print_line(Stream::Err, "quorvel: " + line);
}

int convert(const FileName& input, const FileName& output, bool verbose, Form form, Outcome& outcome) {
  try {
    // What the name stands for (a folder, a drive) is looked at only once
    // reading it has failed, in fail_input.
    InputFile in(input);
    // Told before anything is read or written: the original stays as it is.
    if (same_file(input, output)) return fail_same_file(output);
    if (in.bytes().empty()) return fail(kNotRepairable, name_of(input) + " is empty, not a PDF file");
    Report report;
    Document doc(in.bytes(), report);
    doc.on_read([&in](size_t from, size_t to) { in.read(from, to); });
    if (in.mapped()) doc.read_through([&in](uint64_t at, char* to, size_t n) { return in.read_at(at, to, n); });
    try {
      doc.open();
    } catch (const Damage& e) {
      return fail_damaged(input, e.what());
    } catch (const Refused& r) {
      return refuse(input, r);
    }
    int refused = kOk;
    if (output_is_not_a_file(output, refused)) return refused;
    if (is_read_only(output)) return fail_read_only(output);
    bool replaces = kind_of(output) == FileKind::File;
    std::unique_ptr<AtomicOutput> out;
    try {
      out = std::make_unique<AtomicOutput>(output);
    } catch (const std::exception& e) {
      return fail_output(output, e.what());
    }
    Summary s;
    try {
      s = write_document(doc, report, *out, &in, form, verbose ? ContentChecks::Always : ContentChecks::WhereDamaged);
      in.close();
      out->commit();
    } catch (const Refused& r) {
      return refuse(input, r);
    } catch (const Damage& e) {
      return fail_damaged(input, e.what());
    } catch (const ReadError& e) {
      return fail_input(input, e.what());
    } catch (const TargetHeldOpen&) {
      return fail_held_open(output);
    } catch (const std::runtime_error& e) {
      return fail_output(output, e.what());
    }
    if (outcome.tell_saved) print_line(Stream::Out, saved_line(output, s.pages, replaces));
    print_warnings(report);
    outcome.lost = report.lost_content();
    outcome.warned = report.total() > 0 || !report.summary().empty();
    outcome.pages = s.pages;
    if (verbose)
      print_line(Stream::Err, name_of(output) + ": " + std::to_string(s.pages) + " pages, " +
                                  std::to_string(s.objects) + " objects, " + std::to_string(s.repairs) + " repairs");
    return kOk;
  } catch (const std::runtime_error& e) {
    return fail_input(input, e.what());
  } catch (const std::bad_alloc&) {
    return fail_out_of_memory(input);
  } catch (const std::length_error&) {
    // A container asked for more than the address space can hold.
    return fail_out_of_memory(input);
  } catch (const std::exception& e) {
    return fail(kInternal, name_of(input) + ": internal error: " + e.what());
  }
}

}  // namespace

int run(const std::vector<FileName>& args, Outcome& outcome) {
  if (args.size() == 1 && is_spelled(args[0], "--help")) {
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  if (args.size() == 1 && is_spelled(args[0], "--version")) {
    std::fputs("quorvel " QUORVEL_VERSION "\n", stdout);
    return kOk;
  }
  bool verbose = false;
  Form form = Form::AsInput;
  // Options come first; after them every argument is a name, even "-x".
  size_t first = 0;
  for (; args.size() - first > 3; ++first) {
    if (is_spelled(args[first], "--verbose") || is_spelled(args[first], "-v"))
      verbose = true;
    else if (is_spelled(args[first], "--plain"))
      form = Form::Plain;
    else
      break;
  }
  if (args.size() - first != 3 || !is_spelled(args[first + 1], "output")) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  outcome.output = args[first + 2];
  return convert(args[first], args[first + 2], verbose, form, outcome);
}

int run(const std::vector<FileName>& args, bool& lost) {
  Outcome outcome;
  int code = run(args, outcome);
  lost = outcome.lost;
  return code;
}

}  // namespace quorvel
