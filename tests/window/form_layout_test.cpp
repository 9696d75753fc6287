// The form as the operators know it: every control where and as it was laid out, the state
// the window opens in, and the order the Tab key walks.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include "form_fixture.h"
#include "window_tests.h"

namespace tessel::test {

namespace {

// Where a control sits as the form designer sees it: controls on the form's client area
// belong to the form, tab sheets to their page control.
QString OwnerName(const QWidget* control, const QMainWindow& form) {
    // Goes one parent up: a control on the central widget reports the form's own name, and a tab
    // page, whose real parent is the tab widget's inner QStackedWidget, reports the tab widget.
    // For example, TabSheet1 gives "PageControl1" and Edit4 gives "GroupBox5".
    const QWidget* parent = control->parentWidget();
    if (parent == form.centralWidget()) return form.objectName();
    if (qobject_cast<const QStackedWidget*>(parent) != nullptr) {
        if (const auto* tabs = qobject_cast<const QTabWidget*>(parent->parentWidget()))
            return tabs->objectName();
    }
    return parent->objectName();
}

// The caption, text or tab title the control shows.
QString Caption(const QWidget* control) {
    // The tab widget is matched before the stack test below, so PageControl1 gives all its titles
    // joined by "|" ("Эмиссия карт|Настройки"), while each page gets only its own title.
    if (const auto* tabs = qobject_cast<const QTabWidget*>(control)) {
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
        return titles.join(QLatin1Char('|'));
    }
    if (const auto* stack = qobject_cast<const QStackedWidget*>(control->parentWidget())) {
        const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget());
        // indexOf takes a non-const pointer, hence the const_cast; the control is only looked up.
        return tabs->tabText(tabs->indexOf(const_cast<QWidget*>(control)));
    }
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(control)) return box->title();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control)) return memo->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    if (const auto* spin = qobject_cast<const QSpinBox*>(control)) return spin->text();
    // A status bar with no temporary message gives an empty string, which is what the StatusBar1
    // row expects.
    if (const auto* bar = qobject_cast<const QStatusBar*>(control)) return bar->currentMessage();
    // Any other widget type gets this marker, so a caption check on it fails instead of passing on
    // an empty string.
    return QStringLiteral("<no caption>");
}

// The direct child of `owner` (as OwnerName counts parents) that holds `widget`, if any.
const QWidget* ChildOf(const QWidget* widget, const QString& owner, const QMainWindow& form) {
    // Walks from the widget itself up toward the form and returns the first widget whose OwnerName
    // is `owner`. For example, Edit4 with owner "TabSheet1": Edit4 belongs to GroupBox5, which
    // does not match; GroupBox5 belongs to TabSheet1, so GroupBox5 is returned.
    for (const QWidget* w = widget; w != nullptr && w != &form; w = w->parentWidget())
        if (OwnerName(w, form) == owner) return w;
    // Null when the widget lies outside `owner`; Memo1 gives null for owner "GroupBox2".
    return nullptr;
}

}  // namespace

// One row per control; the row tag is the control's objectName, which controlTree uses to find it.
void FormLayoutTest::controlTree_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");  // a null rect: placed by its parent
    QTest::addColumn<QString>("caption");

    auto row = [](const char* name, const char* cls, const char* parent, QRect geometry,
                  const char* caption) {
        // Names are Latin-1, but captions come from UTF-8 so that the Cyrillic texts survive.
        QTest::newRow(name) << QString::fromLatin1(cls) << QString::fromLatin1(parent) << geometry
                            << QString::fromUtf8(caption);
    };
    row("Label2", "QLabel", "Form1", {15, 395, 3, 13}, "");
    row("Memo1", "QPlainTextEdit", "Form1", {8, 294, 608, 51}, "Memo1");
    row("PageControl1", "QTabWidget", "Form1", {8, 24, 608, 249}, "Эмиссия карт|Настройки");
    // Tab pages get a null rect because the tab widget places them, so their geometry is not
    // compared.
    row("TabSheet1", "QWidget", "PageControl1", {}, "Эмиссия карт");
    row("GroupBox5", "QGroupBox", "TabSheet1", {3, 3, 594, 110}, "Создание рабочих карт");
    row("Label3", "QLabel", "GroupBox5", {48, 19, 52, 13}, "Фасилити");
    row("Edit4", "QLineEdit", "GroupBox5", {16, 38, 113, 21}, "0");
    row("CSpinEdit1", "QSpinBox", "GroupBox5", {152, 38, 81, 22}, "0");
    row("CheckBox1", "QCheckBox", "GroupBox5", {256, 40, 129, 17}, "Инкрементировать");
    row("Button5", "QPushButton", "GroupBox5", {16, 66, 355, 25}, "Создать рабочую карту");
    row("Button7", "QPushButton", "TabSheet1", {19, 119, 169, 26}, "Прочитать карту");
    row("Button8", "QPushButton", "TabSheet1", {19, 151, 268, 26},
        "Загрузить настройки с карты программирования");
    row("Button9", "QPushButton", "TabSheet1", {19, 183, 355, 26},
        "Удалить аппликацию карты из  системы");
    row("TabSheet2", "QWidget", "PageControl1", {}, "Настройки");
    row("GroupBox2", "QGroupBox", "TabSheet2", {3, 3, 594, 102},
        "Настройки карты программирования");
    row("ComboBox2", "QComboBox", "GroupBox2", {3, 45, 393, 21},
        "");  // text checked with the items
    row("Label4", "QLabel", "GroupBox2", {160, 69, 26, 13}, "Ключ");
    row("ComboBox3", "QComboBox", "GroupBox2", {432, 45, 131, 21}, "Wiegand-26");
    row("Label1", "QLabel", "GroupBox2", {432, 69, 131, 13}, "Формат вых. интерфейса");
    row("Button2", "QPushButton", "TabSheet2", {15, 127, 274, 33},
        "Создать инициализационную карту");
    row("Button3", "QPushButton", "TabSheet2", {15, 174, 274, 33},
        "Создать карту программирования");
    row("Button1", "QPushButton", "TabSheet2", {306, 127, 247, 33}, "Создать системную карту");
    // The status bar spans the full 624-pixel width, and 423 + 21 = 444 puts it flush with the
    // window's bottom edge, as window() checks.
    row("StatusBar1", "QStatusBar", "Form1", {0, 423, 624, 21}, "");
}

void FormLayoutTest::controlTree() {
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    // No reader and no card, so start-up leaves every control at its designed state.
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    // The form is shown and exposed so that layouts have run and the geometries are final before
    // they are compared.
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const auto* control = f.form->findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    QCOMPARE(OwnerName(control, *f.form), parent);
    // Null rects from the data skip the geometry check.
    if (!geometry.isNull()) QCOMPARE(control->geometry(), geometry);
    // ComboBox2's shown text is the selected key, and initialState checks it together with its
    // items.
    if (name != QLatin1String("ComboBox2")) QCOMPARE(Caption(control), caption);
}

void FormLayoutTest::window() {
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));

    QCOMPARE(f.form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Tessel"));
    QCOMPARE(f.form->size(), QSize(624, 444));
    QCOMPARE(f.form->font().pointSize(), 8);
    // Panel widths in pixels: 300 for the link text and 50 for the card note.
    QCOMPARE(f.Panel0()->width(), 300);
    QCOMPARE(f.Panel1()->width(), 50);
    QCOMPARE(f.Panel0()->parentWidget(), f.Control("StatusBar1"));
    QCOMPARE(f.Panel1()->parentWidget(), f.Control("StatusBar1"));
    QVERIFY(f.Panel0()->x() < f.Panel1()->x());

    // The border is sizeable; the status bar keeps to the bottom edge, the controls keep
    // their places.
    f.form->resize(800, 600);
    // After the resize the bar must sit at y = 600 − 21 = 579 with width 800. QTRY keeps the event
    // loop running until the layout has caught up.
    QTRY_COMPARE(f.Control("StatusBar1")->geometry(), QRect(0, 579, 800, 21));
    // PageControl1 keeps its designed rectangle and does not stretch with the window.
    QCOMPARE(f.Control("PageControl1")->geometry(), QRect(8, 24, 608, 249));
}

void FormLayoutTest::initialState() {
    Installation settings = DefaultInstallation();
    // The key bytes are 0x00, 0x11, …, 0xFF (for example, i = 10 gives 0xAA), so the selected item
    // must read as the hex string of that sequence.
    for (int i = 0; i < 16; ++i) settings.DefaultKey[i] = static_cast<uint8_t>(0x11 * i);
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None, {}, settings);

    const auto* pages = f.Control<QTabWidget>("PageControl1");
    QCOMPARE(pages->currentWidget(), f.Control("TabSheet2"));

    const auto* keys = f.Control<QComboBox>("ComboBox2");
    QVERIFY(keys->isEditable());
    QCOMPARE(keys->count(), 3);
    QCOMPARE(keys->itemText(0), QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    QCOMPARE(keys->itemText(1), QStringLiteral("49454D4B41455242214E4143554F5946"));
    // The third item is blank.
    QCOMPARE(keys->itemText(2), QString());
    QCOMPARE(keys->currentIndex(), 0);
    QCOMPARE(keys->currentText(), keys->itemText(0));

    const auto* formats = f.Control<QComboBox>("ComboBox3");
    QVERIFY(formats->isEditable());
    QStringList items;
    for (int i = 0; i < formats->count(); ++i) items << formats->itemText(i);
    QCOMPARE(items, (QStringList{"DS1990A", "Wiegand-26", "Wiegand-34", "Wiegand-37", "Wiegand-40",
                                 "Wiegand-42", "Wiegand-58"}));
    // Index 1 of the list above is Wiegand-26.
    QCOMPARE(formats->currentIndex(), 1);
    QCOMPARE(formats->currentText(), QStringLiteral("Wiegand-26"));

    const auto* facility = f.Control<QLineEdit>("Edit4");
    QCOMPARE(facility->text(), QStringLiteral("0"));
    // 15 characters hold the 15 digits of 281474976710655 (2^48 − 1), which operatorEntries
    // enters.
    QCOMPARE(facility->maxLength(), 15);

    const auto* number = f.Control<QSpinBox>("CSpinEdit1");
    QCOMPARE(number->minimum(), 0);
    QCOMPARE(number->maximum(), 65535);
    QCOMPARE(number->value(), 0);

    QVERIFY(!f.Control<QCheckBox>("CheckBox1")->isChecked());
    // Memo1 takes the trace but stays hidden from the operator.
    QVERIFY(f.Control("Memo1")->isHidden());

    QVERIFY(f.Timer2() != nullptr);
    QVERIFY(!f.Timer2()->isActive());
    // The 1500 ms timer stays at rest until a message is shown.
    QCOMPARE(f.Timer2()->interval(), 1500);

    QCOMPARE(f.Label2()->text(), QString());
    QVERIFY(!f.Label2()->autoFillBackground());
    QCOMPARE(f.Panel1()->text(), QString());
}

void FormLayoutTest::operatorEntries() {
    // What the operator types is what the operations read, and what they write is what the
    // operator sees.
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    TForm1& form = *f.form;

    f.Control<QComboBox>("ComboBox2")->setEditText(QStringLiteral("00FF"));
    // KeyText reads the editable combo's edit text, not the selected item.
    QCOMPARE(form.KeyText(), std::string("00FF"));
    form.SetKeyText("0123456789ABCDEF0123456789ABCDEF");
    QCOMPARE(f.Control<QComboBox>("ComboBox2")->currentText(),
             QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    // Setting the key text changes only the edit field; no item is added, so the count stays 3.
    QCOMPARE(f.Control<QComboBox>("ComboBox2")->count(), 3);

    // Index 5 counts DS1990A as 0, so it is Wiegand-42.
    form.SelectFormat(5);
    QCOMPARE(form.FormatText(), std::string("Wiegand-42"));
    f.Control<QComboBox>("ComboBox3")->setEditText(QStringLiteral("Wiegand-99"));
    // A format typed by hand that is not in the list is returned as typed.
    QCOMPARE(form.FormatText(), std::string("Wiegand-99"));

    form.SetFacilityText("281474976710655");
    QCOMPARE(f.Control<QLineEdit>("Edit4")->text(), QStringLiteral("281474976710655"));
    QCOMPARE(form.FacilityText(), std::string("281474976710655"));

    form.SetCardNumber(65535);
    QCOMPARE(form.CardNumber(), 65535);
    form.SetCardNumber(65536);
    // 65536 exceeds the spin box maximum and is clamped to 65535.
    QCOMPARE(form.CardNumber(), 65535);
    // A spin edit emptied by the operator gives 0 and shows it.
    auto* number = f.Control<QSpinBox>("CSpinEdit1");
    number->selectAll();
    QTest::keyClick(number, Qt::Key_Backspace);
    QCOMPARE(number->text(), QString());
    // Reading the empty box gives 0 and also writes "0" back, which the next line sees.
    QCOMPARE(form.CardNumber(), 0);
    QCOMPARE(number->text(), QStringLiteral("0"));
    // Digits typed but not yet confirmed count.
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("42"));
    // "42" is typed without Enter, yet CardNumber already returns it.
    QCOMPARE(form.CardNumber(), 42);

    QVERIFY(!form.IncrementNumber());
    f.Control<QCheckBox>("CheckBox1")->setChecked(true);
    QVERIFY(form.IncrementNumber());
}

// The row tag names the owner; the list is that owner's direct children in the order Tab reaches
// them. GroupBox5's order is not the on-screen left-to-right order.
void FormLayoutTest::tabOrder_data() {
    QTest::addColumn<QStringList>("order");
    QTest::newRow("Form1") << QStringList{"Memo1", "PageControl1"};
    QTest::newRow("GroupBox5") << QStringList{"CheckBox1", "Button5", "CSpinEdit1", "Edit4"};
    QTest::newRow("TabSheet1") << QStringList{"GroupBox5", "Button7", "Button8", "Button9"};
    QTest::newRow("GroupBox2") << QStringList{"ComboBox2", "ComboBox3"};
    QTest::newRow("TabSheet2") << QStringList{"GroupBox2", "Button2", "Button3", "Button1"};
}

void FormLayoutTest::tabOrder() {
    QFETCH(QStringList, order);
    FormFixture f(FormFixture::Reader::None, FormFixture::Card::None);
    const QString owner = QString::fromLatin1(QTest::currentDataTag());

    // Qt keeps one focus chain per window; within one parent, its children come in the
    // order in which the chain first reaches them.
    QStringList seen;
    // The focus chain is circular, so the walk starts after the form and stops when it returns to
    // the form.
    QWidget* start = f.form.get();
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
        // Widgets that Tab skips, such as labels, do not count.
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        // A focusable widget stands for the owner's child that contains it. On TabSheet1, Edit4
        // counts as GroupBox5.
        const QWidget* child = ChildOf(w, owner, *f.form);
        if (child == nullptr || !order.contains(child->objectName())) continue;
        // Only the first time the chain reaches a child counts, so a group box is listed once
        // however many of its widgets take focus.
        if (!seen.contains(child->objectName())) seen << child->objectName();
    }
    QCOMPARE(seen, order);
}

}  // namespace tessel::test
