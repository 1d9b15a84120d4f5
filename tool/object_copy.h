// The copy of one object the file holds: loaded as the page edits take it,
// repaired and sealed, and written as a dictionary or a stream with the
// page tree's edits and a true /Length.
#pragma once

#include <cstdint>

#include "contents.h"
#include "copy_output.h"
#include "copy_parts.h"
#include "page_edits.h"
#include "page_jobs.h"
#include "sealing.h"
#include "serializer.h"

namespace quorvel {

class ObjectCopy {
 public:
  ObjectCopy(CopyParts& copy, ContentWatch& contents, PageJobs& page_jobs)
      : copy_(copy),
        pages_(copy.pages),
        sealer_(copy.sealer),
        ser_(copy.ser),
        output_(copy.output),
        contents_(contents),
        page_jobs_(page_jobs) {}

  // Input object job.num, as object new_num of the copy; obj is room for it.
  void copy(uint32_t new_num, const Job& job, Object& obj);

 private:
  // The object as the copy takes it, null where it cannot be read.
  void load(uint32_t new_num, const Job& job, Object& obj);
  void write_dictionary(uint32_t new_num, const Job& job, const Object& obj, const PageRole& role);
  void write_stream(uint32_t new_num, uint32_t num, const Object& obj, const PageRole& role, bool sealing);
  void keep_only_the_catalog_dictionary(uint32_t num, Object& obj);
  ContentCheck check_if_content(uint32_t num, const Object& obj);

  CopyParts& copy_;
  // The parts each object goes through.
  PageEdits& pages_;
  Sealer& sealer_;
  Serializer& ser_;
  CopyOutput& output_;
  ContentWatch& contents_;
  PageJobs& page_jobs_;
};

}  // namespace quorvel
