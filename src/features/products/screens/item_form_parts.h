#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QObject;
class QScrollArea;
class QWidget;

namespace tallimor {

class BarcodeLabelSection;
class Navigator;
class ProviderContainer;

// Pieces shared by the item editor and the variant editor, whose pages are
// redrawn whole from their state after every change.
namespace item_form {

// A white rounded card; `name` is its object name and style-sheet selector.
QFrame* card(QWidget* parent, const QString& name);
// The small grey caption above a field.
QLabel* caption(const QString& text, QWidget* parent);
QLineEdit* field(const QString& placeholder, const QString& text, const QString& name, QWidget* parent);
// The caption above the input.
QWidget* labelled(const QString& label, QWidget* edit, QWidget* parent);

// A card with a coloured icon tile, a bold title, a help sign and a checkbox;
// while `value` is on, `content` shows indented below it (otherwise it is
// deleted). A change runs `onChanged`, then `redraw` once the click is over.
// Object names: key + "Row" / "Check" / "Content" (when the content has none).
QWidget* checkRow(QObject* context, std::function<void()> redraw, QWidget* content, const QString& icon,
                  const QString& colour, std::function<void(bool)> onChanged, const QString& title, bool value,
                  const QString& key);

// The "Barcode?" content: the code field on `*barcode` with a scan button, and
// below it the label block for that code. `section`, when given, receives the
// block so that the host can pass on later name and price edits.
QWidget* barcodeBlock(ProviderContainer& ref, QString* barcode, const QString& itemName, const QString& price,
                      std::function<void()> onScan, BarcodeLabelSection** section = nullptr);

// The label block's name and price: the given text, or its stand-in when empty.
QString labelText(const QString& text, const QString& whenEmpty);

// Puts a freshly built page into `scroll`, keeping the scroll position and the
// focused field (found again by object name). The old page goes later: it may
// be running the handler that asked for the redraw.
void replacePage(QScrollArea* scroll, QWidget* host, QWidget* page);

// Opens the camera scanner; the code read, or none when nothing was scanned.
QCoro::Task<std::optional<QString>> scanCode(Navigator& nav);
// Scans into `*code` (a field of `host`) and redraws; nothing when the host
// has gone or nothing was scanned.
QCoro::Task<void> scanInto(Navigator& nav, QWidget* host, QString* code, std::function<void()> redraw);

// The editor page itself: grey, named `name`, its column without margins.
QVBoxLayout* setUpPage(QWidget* page, const QString& name);
// The grey page body, named `name`; `*col` receives its column.
QWidget* pageBody(const QString& name, QVBoxLayout** col);
// The borderless scroll area that holds the body.
QScrollArea* pageScroll(QWidget* parent);

// The top bar's close cross and its coloured buttons (DELETE, NEXT, SAVE).
QToolButton* closeButton(QWidget* bar);
// A delete's red, dark enough for its white word to read (4.5:1).
inline const QString kDeleteColour = QStringLiteral("#c62828");
QPushButton* barButton(const QString& text, const QString& name, const QString& colour, int padding, QWidget* bar,
                       const QString& extraStyle = {});

// Asks the red delete question; true when "Delete" was chosen and `parent` is still there.
QCoro::Task<bool> confirmDelete(QWidget* parent, QString title, QString text, QString dialogName);

// A check row whose tick is `*value` (a field of `context`).
QWidget* flagRow(QObject* context, std::function<void()> redraw, QWidget* content, const QString& icon,
                 const QString& colour, bool* value, const QString& title, const QString& key);

// The card "Auto-update stock on item sales" with its tick on `*value`, led by `icon` when given.
QFrame* autoStockCard(QWidget* parent, const QString& cardName, QObject* context, bool* value,
                      const QString& icon = {});

// The "Barcode?" row around `block`; ticking it gives an empty code a fresh one.
QWidget* barcodeRow(QObject* context, std::function<void()> redraw, QWidget* block, bool* hasBarcode,
                    QString* barcode);

// The tax fields: the rate, then the include and exclude ticks, which the
// form keeps apart (each tick redraws).
struct TaxTicks {
  QString* rate;
  bool inclusive;
  bool exclusive;
  std::function<void(bool)> setInclusive;
  std::function<void(bool)> setExclusive;
};
void addTaxFields(QVBoxLayout* col, QWidget* parent, QObject* context, std::function<void()> redraw,
                  const TaxTicks& ticks, bool divided);

// The "Internal Notes" row: three lines of text on `*notes`, ticked by `*hasNotes`.
QWidget* notesRow(QObject* context, std::function<void()> redraw, const QString& placeholder, QString* notes,
                  bool* hasNotes);

}  // namespace item_form
}  // namespace tallimor
