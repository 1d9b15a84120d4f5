// Files copied by the tool's writer and opened again to be walked: the one
// place the tests build a Document and call write_document, so that a change
// of either is one edit here.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document.h"
#include "output.h"
#include "writer.h"

// The content stream that most fixtures hold, to be found again in copies.
const char kContent[] = "BT /F1 9 Tf (kept byte for byte) Tj ET";

// A file opened as the tool opens one; throws as opening does. It keeps the
// bytes and every object a walk loads, since their tokens point into them.
class Opened {
 public:
  explicit Opened(std::string bytes) : bytes_(std::move(bytes)), doc_(bytes_, report_) { doc_.open(); }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

  quorvel::Document& doc() { return doc_; }
  quorvel::Document* operator->() { return &doc_; }
  // What reading, and a writer handed it, told.
  quorvel::Report& report() { return report_; }

  // The object ref names; null when it names none.
  const quorvel::Object* object(const quorvel::Token& ref) {
    if (ref.kind != quorvel::Tok::Ref) return nullptr;
    quorvel::Object& held = held_.emplace_back();
    return doc_.load(static_cast<uint32_t>(ref.num), ref.gen, held) ? &held : nullptr;
  }

  // The value under key in the object ref names; empty when there is none.
  std::vector<quorvel::Token> value(const quorvel::Token& ref, const char* key) {
    const quorvel::Object* o = object(ref);
    const size_t at = o ? quorvel::dict_find(o->value, key) : quorvel::npos;
    if (at == quorvel::npos) return {};
    return {o->value.begin() + long(at), o->value.begin() + long(quorvel::skip_value(o->value, at))};
  }

  // The catalog's /Pages.
  std::vector<quorvel::Token> pages() { return value(doc_.trailer().root, "Pages"); }

 private:
  std::string bytes_;
  quorvel::Report report_;
  quorvel::Document doc_;
  std::deque<quorvel::Object> held_;
};

// Keeps the copy in memory.
class TextSink : public quorvel::Sink {
 public:
  void write(std::string_view s) override { bytes += s; }
  uint64_t offset() const override { return bytes.size(); }
  std::string bytes;
};

// Counts the copy's bytes and keeps none: for copies too large to keep.
class CountingSink : public quorvel::Sink {
 public:
  void write(std::string_view s) override { size += s.size(); }
  uint64_t offset() const override { return size; }
  uint64_t size = 0;
};

// Writes the copy of doc into out as the tool does, telling doc's report.
inline quorvel::Summary write_copy(Opened& doc, quorvel::Sink& out, quorvel::Form form = quorvel::Form::AsInput,
                                   quorvel::ContentChecks checks = quorvel::ContentChecks::WhereDamaged) {
  return quorvel::write_document(doc.doc(), doc.report(), out, {}, form, checks);
}

// Copies files with the tool's writer, in a folder of the test's own.
class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance();
    // Named by process too: test binaries of two builds may run at once.
    dir_ = std::filesystem::temp_directory_path() / ("quorvel-writer-" + std::to_string(::getpid()) + "-" +
                                                     test->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The copy of input, as a file written by the writer; with its summary,
  // and with what reading and writing told.
  std::string rewrite(const std::string& input, quorvel::Summary* summary = nullptr,
                      quorvel::Form form = quorvel::Form::AsInput) {
    return rewrite(input, summary, nullptr, form);
  }

  std::string rewrite(const std::string& input, quorvel::Summary* summary, quorvel::Report* report,
                      quorvel::Form form = quorvel::Form::AsInput) {
    Opened doc(input);
    const std::filesystem::path target = dir_ / "out.pdf";
    quorvel::AtomicOutput out(target);
    const quorvel::Summary s = write(doc, out, form);
    out.commit();
    if (summary) *summary = s;
    if (report) *report = doc.report();
    std::ifstream in(target, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Writes doc into out as rewrite does.
  quorvel::Summary write(Opened& doc, quorvel::Sink& out, quorvel::Form form = quorvel::Form::AsInput) {
    return write_copy(doc, out, form, checks_);
  }

  std::filesystem::path dir_;
  quorvel::ContentChecks checks_ = quorvel::ContentChecks::WhereDamaged;
};

// The data of the first page's content stream, as the copy reads it.
inline std::string page_content(Opened& copy) {
  const auto pages = copy.pages();
  if (pages.size() != 1) return "<no pages>";
  const auto kids = copy.value(pages[0], "Kids");
  const auto contents = kids.size() < 2 ? std::vector<quorvel::Token>{} : copy.value(kids[1], "Contents");
  const quorvel::Object* stream = contents.empty() ? nullptr : copy.object(contents[0]);
  return stream ? std::string(stream->data) : "<no page>";
}

// The /Title of the document information, as written.
inline std::string info_title(Opened& copy) {
  const auto title = copy.value(copy->trailer().info, "Title");
  return title.empty() ? "<no title>" : std::string(title[0].text);
}

// The copy's pages in order, each as the width of its /MediaBox, its own
// or else inherited ("?" for none), walking the tree without recursion.
inline std::vector<std::string> page_widths(const std::string& out) {
  using quorvel::Token;
  Opened copy(out);
  std::vector<std::string> widths;
  std::vector<std::pair<Token, std::string>> todo;  // node or page, the box width above it
  for (const Token& t : copy.pages()) todo.emplace_back(t, "?");
  while (!todo.empty() && widths.size() < 200000) {
    auto [ref, above] = todo.back();
    todo.pop_back();
    quorvel::Object obj;  // not kept: a deep tree holds too many
    if (ref.kind != quorvel::Tok::Ref || !copy->load(uint32_t(ref.num), ref.gen, obj)) {
      widths.push_back("missing");
      continue;
    }
    const size_t box = quorvel::dict_find(obj.value, "MediaBox");
    const std::string width = box != quorvel::npos && quorvel::skip_value(obj.value, box) == box + 6
                                  ? std::string(obj.value[box + 3].text)
                                  : above;
    // A page with /Kids [] or null is still a page, as readers show it.
    const size_t kids = quorvel::dict_find(obj.value, "Kids");
    const size_t type = quorvel::dict_find(obj.value, "Type");
    if (kids == quorvel::npos || (type != quorvel::npos && quorvel::is_name(obj.value[type], "Page"))) {
      widths.push_back(width);
      continue;
    }
    for (size_t i = quorvel::skip_value(obj.value, kids) - 2; i > kids; --i) todo.emplace_back(obj.value[i], width);
  }
  return widths;
}
