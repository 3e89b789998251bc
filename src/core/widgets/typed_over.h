#pragma once

class QLineEdit;

namespace tallimor {

// `field` opens holding a value a person usually replaces rather than edits
// (the whole due proposed for a settlement, two copies, an advance of 0):
// as it takes the focus, by Tab, by a click or as its dialog opens, its whole
// value is selected, so the first keystroke replaces the value instead of
// being added to it ("500" and a 4 typed reads "4", not "5004"). The first
// click into the field selects; later clicks place the cursor as usual.
void typedOverWhenEntered(QLineEdit* field);

}  // namespace tallimor
