// Rebuilding the cross-reference table from a scan of the whole file, as a
// repair pass: every definition the scan found listed, the newest of each
// number winning; then the members of the object streams among them,
// unless a later direct definition replaced them; then the catalog found.
#pragma once

#include "file_scan.h"
#include "object_source.h"
#include "object_streams.h"
#include "syntax.h"
#include "xref_table.h"

namespace quorvel {

// Lists where the file defines each object, the last definition of a
// number winning. One numbered beyond what the file can hold is skipped: a
// loss only where something names it, and told there.
void list_definitions(XrefTable& table, const FileScan& scan);

// Lists the members of the object streams the scan found, unless a later
// direct definition replaced them. Every definition of a stream's number
// reads the one stream the table holds; its members are walked where the
// last one stands, which decides as walking at each would, so that a file
// defining one big stream many times costs no walk of its members for each.
void list_packed_members(XrefTable& table, const FileScan& scan, ObjectStreams& streams);

// The last catalog with a page tree, else the last catalog: the writer
// rebuilds a missing page tree. Without any typed so, named (what the
// trailer names) is the catalog, unless it is a page or a node of pages.
// Eof when there is none.
Token find_catalog(const XrefTable& table, ObjectSource& objects, const Token& named);

}  // namespace quorvel
