#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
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

}  // namespace item_form
}  // namespace tallimor
