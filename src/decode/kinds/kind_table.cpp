// The kinds' records in one table, from the kinds' list (kind_list.h). This file defines nothing else: a test
// build compiles it again with TESSARY_TEST_PICTURE_KIND naming a kind of its own, whose table then stands for
// this one.
#include "decode/kinds/kind_table.h"

namespace tessary::decode {

#ifdef TESSARY_TEST_PICTURE_KIND
extern const PictureKind TESSARY_TEST_PICTURE_KIND;
#endif

namespace {

constexpr const PictureKind* kTable[] = {
#define TESSARY_PICTURE_KIND_RECORD(name) &k##name##Kind,
    TESSARY_PICTURE_KINDS(TESSARY_PICTURE_KIND_RECORD)
#undef TESSARY_PICTURE_KIND_RECORD
#ifdef TESSARY_TEST_PICTURE_KIND
    &TESSARY_TEST_PICTURE_KIND,
#endif
};

}  // namespace

std::span<const PictureKind* const> picture_kind_table() { return kTable; }

}  // namespace tessary::decode
