// The calculation report and the register of crossings.
#include "crossing/reports/reports.h"

#include "core/localization.h"

namespace crossing {

ReportSettings ReportSettings::Current() { return ReportSettings{core::LanguageIndex, core::UnitSystem}; }

std::string CalculationTemplateName(const ReportSettings& settings) {
    return std::string("Forms/FormCross") + (settings.unitSystem != 0 ? "N" : "") +
           (settings.English() ? "_en.xls" : "_ru.xls");
}

std::string RegisterTemplateName(const ReportSettings& settings) {
    return std::string("Forms/FormCrossRoll") + (settings.English() ? "_en.xls" : "_ru.xls");
}

void RegisterReportCaptions() {}

bool ReportCalculation(const ReportContext&) { return false; }
bool ReportRegister(const ReportContext&) { return false; }
bool WriteCalculationReport(const ReportContext&, const std::string&) { return false; }
bool WriteRegisterReport(const ReportContext&, const std::string&) { return false; }

}  // namespace crossing
