// Writing a clean copy: the run of the copy, from the header to the
// cross-reference section, and the copy of each object the file holds.
#include "writer.h"

#include "contents.h"
#include "copy_output.h"
#include "copy_parts.h"
#include "copy_plan.h"
#include "filters.h"
#include "made_objects.h"
#include "numbering.h"
#include "object_copy.h"
#include "page_edits.h"
#include "page_jobs.h"
#include "sealing.h"
#include "serializer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// Drives the copy from a plan of jobs, where a job's place in the plan is its object's new number.
// run() surveys the pages, writes the header, seeds the plan from the trailer, then writes the
// jobs in order while they add further ones. The cross-reference section comes last, once the
// objects are out. The helpers share one plan, numbering, serializer and output through parts_.
class Writer {
 public:
  Writer(Document& doc, Report& report, Sink& out, const InputFile* input, Form form, ContentChecks checks)
      : doc_(doc),
        report_(report),
        contents_(report, checks == ContentChecks::Always, uint64_t(doc.file_size())),
        numbers_(doc, plan_),
        pages_(doc, report, numbers_),
        sealer_(doc, report),
        ser_(report, numbers_, pages_),
        output_(doc, out, input, sealer_, plan_, form == Form::AsInput && doc.used_compact_form()),
        parts_{doc, report, pages_, sealer_, plan_, numbers_, ser_, output_, summary_},
        made_(parts_),
        page_jobs_(parts_, contents_),
        object_copy_(parts_, contents_, page_jobs_) {}

  Summary run() {
    Object catalog;
    const Trailer& t = doc_.trailer();
    // The order of the tests matters: value[0] is read only once the load has succeeded.
    const bool has_catalog = t.root.kind == Tok::Ref && load_ref(doc_, t.root, catalog) && catalog.value[0].kind == Tok::DictOpen;
    if (!has_catalog) catalog = pages_.make_catalog();
    pages_.survey(catalog);
    const PageTree& tree = pages_.tree();
    // Thrown before the header is written. Page leaves, a rebuilt tree or a catalog written in
    // place are each enough to go on with a made catalog.
    if (!has_catalog && !pages_.catalog_in_place() && tree.leaves == 0 && tree.rebuilt.empty())
      throw Damage("no document catalog with pages");
    if (!has_catalog) pages_.tell_of_new_catalog(catalog);
    write_header(catalog);
    plan_.start(doc_.table_size());
    if (has_catalog)
      numbers_.number(t.root);
    else
      plan_.add(Job::MadeCatalog);
    const uint32_t info = made_.plan_info();
    write_encrypt_entry();
    made_.write_other_trailer_entries();
    // Numbered after what a copy of the copy numbers before its page tree,
    // so that copying again gives the same file.
    if (tree.rebuild) made_.plan_new_page_tree();
    Object obj;
    // The plan grows as objects refer to objects it does not yet hold.
    for (uint32_t n = 1; n <= plan_.size(); ++n) write_object(n, plan_.job(n), obj);
    // Has to come before the cross-reference section, which needs to know where the stream sits.
    output_.write_object_stream();
    sum_up();
    // Object streams take numbers in the plan but are not counted: 12 numbers with 2 streams among
    // them give 10 objects.
    summary_.objects = plan_.size() - plan_.object_streams();
    output_.write_xref(made_.trailer_entries(info, encrypt_entry_));
    return summary_;
  }

 private:
  std::string& text() { return ser_.text(); }

  void write_header(const Object& catalog) {
    int major = doc_.header_major(), minor = doc_.header_minor();
    size_t v = dict_find(catalog.value, "Version");
    if (v != npos && catalog.value[v].kind == Tok::Name) {
      int cmaj = 0, cmin = 0;
      // Only a higher version counts, major compared before minor: with a 1.4 header, /1.7 is
      // taken and /1.3 ignored. The text is copied because sscanf needs a terminating zero, which
      // a view into the input lacks.
      if (std::sscanf(std::string(catalog.value[v].text.substr(1)).c_str(), "%d.%d", &cmaj, &cmin) == 2 &&
          cmaj >= 1 && cmaj <= 9 && cmin >= 0 && cmin <= 99 &&
          std::make_pair(cmaj, cmin) > std::make_pair(major, minor)) {
        major = cmaj;
        minor = cmin;
      }
    }
    // Object streams and cross-reference streams came with PDF 1.5, so a compact copy of a 1.4
    // file is marked 1.5.
    if (output_.compact() && std::make_pair(major, minor) < std::make_pair(1, 5)) {
      major = 1;
      minor = 5;
    }
    output_.write_header(major, minor);
  }

  // What the copy lacks and why, once it is written, pages in all.
  void sum_up() {
    pages_.report_lost_pages(summary_.pages);
    contents_.sum_up();
    pages_.sum_up(summary_.pages);
  }

  void write_object(uint32_t new_num, const Job& job, Object& obj) {
    switch (job.kind) {
      case Job::MadePageTree: return made_.write_new_page_tree(new_num);
      case Job::MadeCatalog: return made_.write_new_catalog(new_num);
      case Job::InfoInPlace: return made_.write_info_in_place(new_num);
      case Job::EmptyPage: return made_.write_empty_page(new_num, job);
      case Job::HoistedKid: return page_jobs_.write_hoisted_kid(new_num, job, obj);
      case Job::SharedValue: return page_jobs_.write_shared_value(new_num, job, obj);
      case Job::InPlaceNode: return page_jobs_.write_in_place_node(new_num, job, obj);
      case Job::InheritedValue: return page_jobs_.write_inherited_value(new_num, job, obj);
      // Its number is reserved in the plan, but output_ writes the stream itself.
      case Job::ObjectStream: return;
      case Job::ListingCopy:
        // False means nothing was written, and the job goes on to the ordinary copy below.
        if (page_jobs_.write_known_listing_copy(new_num, job)) return;
        break;
      case Job::Copy: break;
    }
    object_copy_.copy(new_num, job, obj);
  }

  void write_encrypt_entry() {
    // Without encryption encrypt_entry_ stays empty, and so adds nothing to the trailer.
    if (!sealer_.active()) return;
    doc_.tell_findings_of_encryption();
    ser_.start_made_object();
    size_t end = 0;
    const std::vector<Token>& value = sealer_.encrypt_value(end);
    ser_.append(value, 0, end);
    // Copied out of the serializer's text, which later objects also use, because write_xref needs
    // it only at the end.
    encrypt_entry_ = " /Encrypt " + text();
  }


  // Members are initialized in the order declared here, and later ones are built from earlier
  // ones, so parts_ must stay below what it gathers and above the helpers that take it.
  Document& doc_;
  Report& report_;
  Summary summary_;
  ContentWatch contents_;
  Plan plan_;
  Numbering numbers_;
  PageEdits pages_;
  Sealer sealer_;
  Serializer ser_;
  CopyOutput output_;
  CopyParts parts_;
  MadeObjects made_;
  PageJobs page_jobs_;
  ObjectCopy object_copy_;
  std::string encrypt_entry_;
};

}  // namespace

Summary write_document(Document& doc, Report& report, Sink& out, const InputFile* input, Form form,
                       ContentChecks checks) {
  // The document's own repairs are added after the run, to those the copy counted. A rebuilt table
  // counts once: with 3 corrected entries and 1 repaired extent it adds 5.
  Summary s = Writer(doc, report, out, input, form, checks).run();
  s.repairs += (doc.repaired() ? 1 : 0) + doc.corrected_entries() + doc.stream_extents_repaired() +
               doc.objects_cut_short();
  return s;
}

}  // namespace quorvel
