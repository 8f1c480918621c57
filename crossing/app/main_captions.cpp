// The caption keys of the main window, registered when it is created: the shared table first, then
// the window's own keys (a key registered again replaces the earlier text), then the keys of the two
// climate frames. The last seven of the window's keys label the crossing sketch.
#include "core/localization.h"
#include "core/shared_captions.h"
#include "crossing/app/main_form.h"
#include "crossing/climate/climate_frames.h"
#include "crossing/reports/reports.h"

namespace crossing {

void RegisterMainCaptions() {
    core::RegisterSharedCaptions();
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"Crossing", "Crossing;Пересечение"},
        {"Objects_obstacles", "Objects, obstacles;Соружения, препятствия"},
        {"Crossings_register", "Crossings register;Ведомость пересечений"},
        {"Crossings_objects", "Crossings.\r\nObjects, obstacles;Пересечения.\r\nсооружения, препятствия"},
        // The key and its English text begin with the Cyrillic capital Es; lookups use the same key.
        {"Сalculation_of_crossings", "Сalculation of crossings.;Расчёт пересечений."},
        {"File_saved", "File %s is successfully saved.;Файл %s успешно сохранен."},
        {"delete_crossing",
         "Are you sure you would like to delete the crossing;Вы уверены, что хотите удалить пересечение"},
        {"delete_object", "Are you sure you would like to delete the object;Вы уверены, что хотите удалить сооружение"},
        {"M_hor", "M hor.;М гор. "},
        {"M_ver", "M ver.;М верт."},
        {"Reference_temperature", "Reference temperature:;Расчетная температура:"},
        {"Sag", "Sag:;Стрела провеса:"},
        {"Clearance", "Clearance:;Габарит:"},
        {"Name_object", "Name of object:;Название сооружения:"},
        {"Number_of_crossing", "The number of crossing;Номер пересечения"},
    };
    for (const auto& [key, text] : kCaptions) core::AddText(key, text);
    RegisterReportCaptions();  // the reports' messages: a template that cannot be opened, a report nothing opens
    RegisterKlimatFrameCaptions();
    RegisterKlimatKoefFrameCaptions();
}

}  // namespace crossing
