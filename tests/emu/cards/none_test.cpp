// The card without a VGA: its rows of the shared tables.
#include "card_tables.h"

namespace cardtables {
namespace {

const Expect kOwnTest[] = {
    {"none", -1, {}},
};

const NameCase kNames[] = {
    {"none", {}, "UNKNOWN, 256k", 0, 64},
};

}  // namespace

const Rows<Expect> kNoneOwnTest{kOwnTest};
const Rows<NameCase> kNoneNames{kNames};

}  // namespace cardtables
