/*
 * Checks that PDFContentScanner calls the handler registered for each operator it meets, with that
 * operator's operands available. It also checks that a scanner given an object budget of 10 throws
 * kAllocationFailed once the budget is spent, keeping the effects of handlers that already ran.
 */
#include "pdfread/PDFContentScanner.h"
#include "XException.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

namespace {

TEST(PDFContentScanner, ScanningStopsAtTheObjectBudgetAfterWhatWasRead) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle content = pdf.newStream(std::string("1 0 0 1 5 5 cm q Q q Q q Q"));
    int saves = 0;
    int matrices = 0;
    const std::map<std::string, PDFContentScanner::OperatorHandler> table = {
        {"q", [&saves](PDFContentScanner &) { ++saves; }},
        {"cm", [&matrices](PDFContentScanner &scanner) { matrices += int(scanner.Operands().size()); }},
    };
    PDFContentScanner whole(table);
    whole.Scan(pdf, content);
    EXPECT_EQ(saves, 3);
    // The single cm operator carries six operands, and each of the three q operators is counted
    // once.
    EXPECT_EQ(matrices, 6);
    // Six operands and four operators, then the budget is spent.
    saves = matrices = 0;
    PDFContentScanner bounded(table, 10);
    try {
        bounded.Scan(pdf, content);
        ADD_FAILURE() << "no code";
    } catch (const XException &error) {
        EXPECT_EQ(error.code, kAllocationFailed);
    }
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(matrices, 6);
}

} // namespace
