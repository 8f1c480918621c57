/*
 * Fills the process-wide caption dictionary with the two-language texts that several windows and
 * the calculation look up by key. One function walks a constant table and hands each row to
 * AddText, which stores the whole value, both languages together. GetText picks the part for the
 * current language only when a caption is read, so a change of language needs no new registration.
 * A key read before registration gives an empty string, so this has to run before a window or
 * message asks for one of these captions.
 */
#include "core/shared_captions.h"

#include <utility>

#include "core/localization.h"

namespace core {

// A second run leaves these entries as they were, because AddText replaces the entry of a known
// key in place instead of appending another. It does undo a different text that other code has
// since given to one of these keys. The calculation tests call this in their setup, right after
// ResetLocalization. Keys match without regard to letter case, so a new row keyed "KN" would
// overwrite "kN" and not stand beside it.
void RegisterSharedCaptions() {
    // Each value is the English text, ";" and the Russian text.
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"Project", "Project;Проект"},
        {"Calculation", "Calculation;Расчёт"},
        {"Calculate", "Calculate;Расчёт"},
        {"Setting", "Setting;Настройки"},
        {"Help", "Help;Помощь"},
        {"New_project", "New project;Новый проект"},
        {"Open_project", "Open project;Открыть проект"},
        {"Save_project", "Save project;Сохранить проект"},
        {"Save_project_as", "Save project as ...;Сохранить проект как ..."},
        {"File_saved", "File is successfully saved.;Файл успешно сохранен."},
        {"Reference_catalog", "Reference catalog;Справочник"},
        {"Reference_catalog_on_wires", "Reference catalog on wires, cables, cords;Справочник проводов, кабелей, тросов"},
        {"Help", "Help;Помощь"},  // registered twice; the second changes nothing
        {"About", "About Program;О программе"},
        {"Quit", "Quit;Выход"},
        {"Port_to_Cad", "Port to Cad;Вывод в CAD"},
        {"Port_to_Excel", "Port to Excel;Вывод в Excel"},
        {"Climatic_conditions", "Climatic conditions;Климатические условия"},
        {"Climatic_parameters", "Climatic parameters\r\nspecification.\r\nReliability coefficients;Уточнение климатических\r\nпараметров.\r\nКоэффициенты надежности"},
        {"Climatic_param_title", "Climatic parameters specification.\r\nReliability coefficients;Уточнение климатических параметров.\r\nКоэффициенты надежности"},
        {"Climatic_parameters_Brannok", "Climatic parameters and reliability coefficients from Brannok;Климатические параметры и коэффициенты надежности из Brannok"},
        {"quit_the_program", "Are you sure you would like to quit the program?;Вы уверены, что хотите закрыть программу?"},
        {"Input_wire", "Input the data for this wire, cord, cable into the reference catalog and restart the program.;Введите данный провод, трос, кабель в справочник и перезагрузите программу"},
        {"designing_OHL", "designing OHL, FOCL-OHL, FOCL.;проектирование ВЛ, ВОЛС ВЛ, ВОЛС."},
        {"draft", "Cossing's draft in Cad;Эскиз пересечений в Cad"},
        {"Data_error", "Data error;Ошибка в данных"},
        {"Error_data_entry", "Error data entry;Ошибка ввода данных"},
        {"Calculation_is_impossible", "Calculation is impossible!;Расчёт не возможен!"},
        {"Continue_calculation", "Continue calculation?;Продолжать расчёт ?"},
        {"Max_perm_tens", "Maximum permissible\r\ntension:;Максимальное допускаемое\r\nнапряжение:"},
        {"Tension_aver_temp", "Tension at average annual\r\ntemperature:;Напряжение при среднегодовой\r\nтемпературе:"},
        {"Max_stress", "Maximum permissible\r\nstress:;Максимальное допускаемое\r\nтяжение:"},
        {"Stress_aver_temp", "Stress at average annual\r\ntemperature:;Тяжение при среднегодовой\r\nтемпературе:"},
        {"Reference_loads", "Reference loads are lower than standard loads. Continue?;Расчётные нагрузки ниже нормативных, продолжать расчёт?"},
        {"Type_of_wire", "Type of wire, cord, cable;Марка провода, троса, кабеля"},
        {"Tension", "Tension;Напряжения"},
        {"Stress", "Stress;Тяжения"},
        {"Add", "Add;Добавить"},
        {"Edit", "Edit;Изменить"},
        {"Paste", "Paste;Вставить"},
        {"Delete", "Delete;Удалить"},
        {"Copy", "Copy;Копировать"},
        {"Create", "Create;Создать"},
        {"Cancel", "Cancel;Отмена"},
        {"Close", "Close;Закрыть"},
        {"Export", "Export;Экспорт"},
        {"Import", "Import;Импорт"},
        {"Select", "Select;Выбрать"},
        {"Group", "Group;Группа"},
        {"Wire", "Wire;Провод"},
        {"Type", "Type;Марка"},
        {"Scale", "Scale;Масштаб"},
        {"Horizontal", "Horizontal;Горизонтальный"},
        {"Vertical", "Vertical;Вертикальный"},
        {"kg", "kg;кг"},
        {"kg_m", "kg/m;кг/м"},
        {"meter", "m;м"},
        {"mm", "mm;мм"},
        {"ms", "m/s;м/с"},
        {"daN", "daN;даН"},
        {"N_", "N;Н"},
        {"kN", "kN;кН"},
        {"daN_mm", "daN/mm;даН/мм"},
        {"daN_mm2", "daN/mm2;даН/мм2"},
        {"N_mm", "N/mm;Н/мм"},
        {"N_mm2", "N/mm2;Н/мм2"},
        {"kN_mm", "kN/mm;кН/мм"},
        {"Imaginary", "Imaginary;Мнимый"},
        {"Maximum", "Maximum:;Максимальный:"},
        {"Minimum", "Minimum:;Минимальный:"},
        {"Name", "Name;Название"},
        {"Temperature", "Temperature;Температура"},
        {"Units", "Units;Единицы измерения"},
    };
    // Rows go in from top to bottom, and the dictionary keeps the order of addition. A row with an
    // empty value would remove its key, so a new row needs text. The semicolon is the boundary
    // between the languages and none of these texts contains one of its own; a new text should
    // avoid it too. For example, "Quit;Выход" reads as "Quit" when LanguageIndex is 0 and as
    // "Выход" when it is 1.
    for (const auto& [key, value] : kCaptions) AddText(key, value);
}

}  // namespace core
