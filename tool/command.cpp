// The tool's command: arguments in, a copy written, messages on stderr.
#include "command.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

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
    "only once the new copy is complete. Encrypted files are refused.\n"
    "An INPUT with object streams or a cross-reference stream gets a copy in\n"
    "that compact form, its objects packed into compressed object streams;\n"
    "--plain writes every object on its own under a classic cross-reference\n"
    "table instead, for old readers and for diffing.\n"
    "  -v, --verbose  a one-line summary on stderr\n"
    "exit status: 0 done, 2 usage, 3 INPUT unreadable, 4 not a PDF or beyond\n"
    "repair, 5 INPUT encrypted, 6 OUTPUT not writable, 1 internal error.\n";

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

int fail(int code, const FileName& file, const std::string& problem) {
  std::fprintf(stderr, "quorvel: %s: %s\n", display_name(file).c_str(), problem.c_str());
  return code;
}

// One line each, capped, so a badly damaged file cannot flood the console.
void print_warnings(const Report& r) {
  for (const std::string& line : r.lines()) std::fprintf(stderr, "warning: %s\n", line.c_str());
  if (r.total() > r.lines().size())
    std::fprintf(stderr, "warning: and %zu more like these\n", r.total() - r.lines().size());
}

// lost tells the caller that the copy was written without some content.
int convert(const FileName& input, const FileName& output, bool verbose, Form form, bool& lost) {
  try {
    InputFile in(input);
    Document doc(in.bytes());
    try {
      doc.open();
    } catch (const Damage& e) {
      return fail(kNotRepairable, input, e.what());
    }
    if (doc.trailer().encrypted)
      return fail(kEncrypted, input, "encrypted; decrypt it first (renumbering would break its keys)");
    std::unique_ptr<AtomicOutput> out;
    try {
      out = std::make_unique<AtomicOutput>(output);
    } catch (const std::exception& e) {
      return fail(kUnwritable, output, e.what());
    }
    Summary s;
    try {
      s = write_document(doc, *out, [&](const char* b, const char* e) {
        in.release(static_cast<size_t>(b - in.bytes().data()), static_cast<size_t>(e - in.bytes().data()));
      }, form);
      out->commit();
    } catch (const Damage& e) {
      return fail(kNotRepairable, input, std::string("cannot be repaired: ") + e.what());
    } catch (const std::runtime_error& e) {
      return fail(kUnwritable, output, e.what());
    }
    print_warnings(doc.report());
    lost = doc.report().lost_content();
    if (verbose)
      std::fprintf(stderr, "%s: %zu pages, %zu objects, %zu repairs\n", display_name(output).c_str(), s.pages,
                   s.objects, s.repairs);
    return kOk;
  } catch (const std::runtime_error& e) {
    return fail(kUnreadable, input, e.what());
  } catch (const std::exception& e) {
    return fail(kInternal, input, std::string("internal error: ") + e.what());
  }
}

}  // namespace

int run(const std::vector<FileName>& args, bool& lost) {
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
  return convert(args[first], args[first + 2], verbose, form, lost);
}

}  // namespace quorvel
