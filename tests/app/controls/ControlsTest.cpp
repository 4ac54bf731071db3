// The custom controls driven as a user drives them: every numeric field of the family, the validated
// toolbar, the vertically centred cell, and the outline and table views.

#include "controls/FVOutlineView.h"
#include "controls/FVTableView.h"
#include "controls/FVValidatedViewToolbar.h"
#include "controls/FVValidatedViewToolbarItem.h"
#include "controls/NumberFields.h"
#include "controls/VerticallyCenteredTextFieldCell.h"

#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QtTest>

#include <functional>
#include <map>

namespace {

// A number control of the family with the line edit the user types into.
struct NumberControl {
    std::unique_ptr<QWidget> widget;
    QLineEdit *edit;
};

template <typename Field> NumberControl Make() {
    auto field = std::make_unique<Field>();
    QLineEdit *edit = nullptr;
    if constexpr (std::is_base_of_v<QComboBox, Field>)
        edit = field->lineEdit();
    else
        edit = field.get();
    return {std::move(field), edit};
}

const std::map<QString, std::function<NumberControl()>> &Members() {
    static const std::map<QString, std::function<NumberControl()>> members{
        {"WholeNumberField", Make<WholeNumberField>},
        {"NumberField", Make<NumberField>},
        {"ZeroCountNumberField", Make<ZeroCountNumberField>},
        {"StartDigitNumberField", Make<StartDigitNumberField>},
        {"PageCountNumberField", Make<PageCountNumberField>},
        {"FileSizeNumberField", Make<FileSizeNumberField>},
        {"ResolutionComboBox", Make<ResolutionComboBox>},
        {"FontSizeNumberField", Make<FontSizeNumberField>},
        {"RotationAngleNumberField", Make<RotationAngleNumberField>},
        {"ShadowBlurNumberField", Make<ShadowBlurNumberField>},
        {"ShadowXOffsetNumberField", Make<ShadowXOffsetNumberField>},
        {"ShadowYOffsetNumberField", Make<ShadowYOffsetNumberField>},
        {"PDFScaleNumberField", Make<PDFScaleNumberField>},
        {"CharSpaceField", Make<CharSpaceField>},
        {"ScaleComboBox", Make<ScaleComboBox>},
        {"ScaleFactorNumberField", Make<ScaleFactorNumberField>},
    };
    return members;
}

// Answers for each item by its identifier; items it does not know are enabled.
class ItemJudge : public QObject, public ToolbarItemValidation {
public:
    std::map<QString, bool> answers;
    std::vector<QString> asked;

    bool validateToolbarItem(const FVValidatedViewToolbarItem &item) override {
        asked.push_back(item.itemIdentifier());
        const auto answer = answers.find(item.itemIdentifier());
        return answer == answers.end() || answer->second;
    }
};

// The rows of an image in which some pixel differs from white.
std::vector<int> PaintedRows(const QImage &image) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                rows.push_back(y);
                break;
            }
    return rows;
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    // The text replaces what the control holds in one change, then editing ends with Return.
    void everyMemberCorrectsPastedTextAndEndsEditing_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("ended");
        auto row = [](const char *member, const char *typed, const char *shown, const char *ended) {
            QTest::addRow("%s '%s'", member, typed) << member << typed << shown << ended;
        };
        row("WholeNumberField", "-7", "-7", "0");
        row("WholeNumberField", "4.5", "4", "4");
        row("NumberField", "-1.5", "-1.5", "0");
        row("NumberField", "3.5x", "3.5", "3.5");
        row("ZeroCountNumberField", "-2", "-2", "0");
        row("StartDigitNumberField", "1.25e2", "1.25e2", "1.25e2");
        row("StartDigitNumberField", "abc", "0", "0");
        row("PageCountNumberField", "0", "0", "1");
        row("PageCountNumberField", "-3", "-3", "1");
        row("PageCountNumberField", "12a", "12", "12");
        row("PageCountNumberField", "x", "1", "1");
        row("FileSizeNumberField", "0.2", "0.2", "0");
        row("FileSizeNumberField", "0.2a", "0.5", "0.5");
        row("ResolutionComboBox", "0", "0", "1");
        row("ResolutionComboBox", "300dpi", "300", "300");
        row("FontSizeNumberField", "0", "0", "1");
        row("RotationAngleNumberField", "-90", "-90", "0");
        row("ShadowBlurNumberField", "5px", "5", "5");
        row("ShadowXOffsetNumberField", "-", "-", "-");
        row("ShadowXOffsetNumberField", "-6000", "-6000", "-5000");
        row("ShadowYOffsetNumberField", "-7000a", "-5000", "-5000");
        row("PDFScaleNumberField", " 50", " 50", " 50");
        row("PDFScaleNumberField", "50%", "50%", "50%");
        row("PDFScaleNumberField", "50 %", "50 %", "50 %");
        row("PDFScaleNumberField", "0%", "0%", "1");
        // A text that is no percentage stays whole, so that entering it can leave the scale as it is.
        row("PDFScaleNumberField", "abc", "abc", "abc");
        row("PDFScaleNumberField", "5x", "5x", "5x");
        row("PDFScaleNumberField", "1O0", "1O0", "1O0");
        row("CharSpaceField", "-0.5", "-0.5", "0");
        row("ScaleComboBox", "150%", "150%", "150%");
        row("ScaleComboBox", "9000", "6400", "6400");
        row("ScaleComboBox", "0a", "0a", "0a");
        row("ScaleComboBox", "9000 %", "6400", "6400");
        row("ScaleComboBox", "0", "0", "0");
        row("ScaleFactorNumberField", "5", "5", "10");
    }
    void everyMemberCorrectsPastedTextAndEndsEditing() {
        QFETCH(QString, member);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, ended);
        const NumberControl control = Members().at(member)();
        QApplication::clipboard()->setText(typed);
        control.edit->selectAll();
        control.edit->paste();
        QCOMPARE(control.edit->text(), shown);
        QTest::keyClick(control.edit, Qt::Key_Return);
        QCOMPARE(control.edit->text(), ended);
    }

    // The scale fields read a percentage whole, as the user's locale writes numbers, "%" and white space
    // around it allowed; anything else holds no number, not the digits it begins with or keeps.
    void theScaleFieldsReadAPercentageAsTheLocaleWritesIt_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // -1 for none
        auto row = [](const char *locale, const char *text, double value) {
            QTest::addRow("%s '%s'", locale, text) << locale << QString::fromUtf8(text) << value;
        };
        row("en_US", "150", 150);
        row("en_US", "150%", 150);
        row("en_US", "50 %", 50);
        row("en_US", " 75 % ", 75);
        row("en_US", "1,500", 1500);
        row("en_US", "12.7", 12);
        row("en_US", "1O0", -1);
        row("en_US", "1e3", -1);
        row("en_US", "5,5", -1);
        row("en_US", "abc", -1);
        row("en_US", "inf", -1);
        row("en_US", "%", -1);
        row("en_US", "50%%", -1);
        row("en_US", "", -1);
        row("de_DE", "5,5", 5);
        row("de_DE", "1.500 %", 1500);
        row("de_DE", "12.7", -1);
        row("fr_FR", "1 500 %", 1500);
        row("fr_FR", "1\u202f500\u00a0%", 1500);
        row("C", "75", 75);
    }
    void theScaleFieldsReadAPercentageAsTheLocaleWritesIt() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, value);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        for (const NumberFieldRule &rule : {PDFScaleNumberField::kRule, ScaleComboBox::kRule}) {
            const std::optional<double> read = EnteredNumber(text, rule);
            QCOMPARE(read.value_or(-1), value);
        }
        ScaleComboBox box;
        box.setEditText(text);
        QCOMPARE(box.integerValue(), qint64(std::max(value, 0.0)));
        PDFScaleNumberField field;
        field.setText(text);
        QCOMPARE(field.integerValue(), qint64(std::max(value, 0.0)));
    }

    void emptiedFieldStaysEmptyWhileTyping() {
        PageCountNumberField field;
        QTest::keyClicks(&field, QStringLiteral("7"));
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QString());
        ShadowXOffsetNumberField offset;
        QTest::keyClicks(&offset, QStringLiteral("-12"));
        QCOMPARE(offset.text(), QStringLiteral("-12"));
    }

    void toolbarItemsTakeTheAnswerOfTheirControlsTarget() {
        QMainWindow window;
        auto *toolbar = new FVValidatedViewToolbar(QStringLiteral("toolbar"), &window);
        window.addToolBar(toolbar);
        ItemJudge judge;
        judge.answers = {{"refused", false}};
        QObject plainTarget;
        auto *vanishingTarget = new QObject;
        FVValidatedViewToolbarItem *refused = toolbar->addControl("refused", new QLineEdit, &judge);
        FVValidatedViewToolbarItem *accepted = toolbar->addControl("accepted", new QPushButton("A"), &judge);
        FVValidatedViewToolbarItem *plain = toolbar->addControl("plain", new QPushButton("P"), &plainTarget);
        FVValidatedViewToolbarItem *untargeted = toolbar->addControl("untargeted", new QLabel("L"), nullptr);
        FVValidatedViewToolbarItem *orphaned =
            toolbar->addControl("orphaned", new QPushButton("O"), vanishingTarget);
        FVValidatedViewToolbarItem *hidden = toolbar->addControl("hidden", new QLineEdit, &judge);
        delete vanishingTarget;
        for (FVValidatedViewToolbarItem *item : {accepted, plain, untargeted, orphaned}) {
            item->setEnabled(false);
            item->view()->setEnabled(false);
        }
        hidden->view()->setEnabled(false);
        hidden->setVisible(false);

        window.show(); // showing the toolbar validates it
        QVERIFY(!refused->isEnabled() && !refused->view()->isEnabled());
        QVERIFY(accepted->isEnabled() && accepted->view()->isEnabled());
        QVERIFY(plain->isEnabled() && plain->view()->isEnabled());
        QVERIFY(!untargeted->isEnabled() && !untargeted->view()->isEnabled());
        QVERIFY(!orphaned->isEnabled() && !orphaned->view()->isEnabled());
        QVERIFY(!hidden->view()->isEnabled());
        QCOMPARE(judge.asked, (std::vector<QString>{"refused", "accepted"}));

        // The answers change: the next validation follows them, one question an item.
        judge.asked.clear();
        judge.answers = {{"accepted", false}};
        toolbar->validateVisibleItems();
        QVERIFY(refused->isEnabled() && refused->view()->isEnabled());
        QVERIFY(!accepted->isEnabled() && !accepted->view()->isEnabled());
        QCOMPARE(judge.asked, (std::vector<QString>{"refused", "accepted"}));

        // An item validates itself even when the toolbar does not show it.
        hidden->validate();
        QVERIFY(hidden->view()->isEnabled());
        judge.answers["hidden"] = false;
        hidden->validate();
        QVERIFY(!hidden->view()->isEnabled());
    }

    void centredCellDrawsAtItsHeightInTheMiddleOfItsFrame_data() {
        QTest::addColumn<int>("frameHeight");
        QTest::newRow("frame taller than the cell") << 80;
        QTest::newRow("frame lower than the cell") << 6;
    }
    void centredCellDrawsAtItsHeightInTheMiddleOfItsFrame() {
        QFETCH(int, frameHeight);
        QStandardItemModel model;
        auto *item = new QStandardItem(QStringLiteral("Cell"));
        item->setBackground(Qt::red);
        model.appendRow(item);
        QWidget host;
        VerticallyCenteredTextFieldCell cell;
        QStyleOptionViewItem option;
        option.initFrom(&host);
        option.rect = QRect(0, 10, 120, frameHeight);
        const int cellHeight = cell.sizeHint(option, model.index(0, 0)).height();
        QVERIFY(cellHeight > 6 && cellHeight < 80);

        QImage image(120, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            cell.paint(&painter, option, model.index(0, 0));
        }
        const std::vector<int> rows = PaintedRows(image);
        QVERIFY(!rows.empty());
        const int top = frameHeight > cellHeight ? 10 + (frameHeight - cellHeight) / 2 : 10;
        const int height = std::min(frameHeight, cellHeight);
        QCOMPARE(rows.front(), top);
        QCOMPARE(rows.back(), top + height - 1);
        QCOMPARE(int(rows.size()), height);
    }

    void outlineAndTableViewsFillTheirBackgroundWithoutGrid() {
        QStandardItemModel model(3, 3);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                model.setItem(row, column, new QStandardItem());

        FVOutlineView outline;
        outline.setModel(&model);
        outline.resize(300, 200);
        outline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outline));
        const QImage tree = outline.viewport()->grab().toImage();
        QCOMPARE(tree.pixelColor(tree.width() / 2, tree.height() - 2), QColor(233, 233, 233));

        FVTableView table;
        table.setModel(&model);
        table.setBackgroundColor(QColor(10, 200, 30));
        QCOMPARE(table.backgroundColor(), QColor(10, 200, 30));
        table.resize(400, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QImage grid = table.viewport()->grab().toImage();
        // Where a grid line would run between the first two columns and rows, and below the rows.
        const int x = table.columnViewportPosition(1) - 1;
        const int y = table.rowViewportPosition(1) - 1;
        QCOMPARE(grid.pixelColor(x, 5), QColor(10, 200, 30));
        QCOMPARE(grid.pixelColor(5, y), QColor(10, 200, 30));
        QCOMPARE(grid.pixelColor(5, grid.height() - 2), QColor(10, 200, 30));
    }
};

QTEST_MAIN(ControlsTest)
#include "ControlsTest.moc"
