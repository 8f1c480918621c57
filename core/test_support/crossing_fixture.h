// A fake of the crossing program's windows and a small crossing project for the
// calculation and sketch tests.
#pragma once

#include <memory>
#include <string>

#include "core/crossing.h"
#include "core/crossing_services.h"
#include "core/localization.h"
#include "core/shared_captions.h"
#include "core/wires.h"

namespace kvtest {

class FakeCrossingServices : public core::ICrossingServices {
public:
    int CrossingIndex() const override { return crossingIndex; }
    core::TWireRecord& CurrentWire() override { return wireSlot; }
    int HorizontalScale() const override { return mg; }
    int VerticalScale() const override { return mv; }
    const core::TWiresList& WiresCatalogue() const override { return catalogue; }
    void ProcessMessages() override { ++messagesProcessed; }

    int crossingIndex = 0;
    core::TWireRecord wireSlot;
    int mg = 2000;
    int mv = 200;
    core::TWiresList catalogue;
    int messagesProcessed = 0;
};

// AC 70/11 of the national standard for steel-aluminium wires.
inline core::TWireRecord Ac70() {
    core::TWireRecord wire;
    wire.Group = 1;
    wire.Name = "AC 70/11";
    wire.Diameter = 11.4;
    wire.Area = 79.3;
    wire.Weight = 0.276;
    wire.Modulus = 8250;
    wire.Expansion = 1.92E-5;
    return wire;
}

inline std::unique_ptr<core::TTower> MakeTower(const std::string& name, double elevation, double distance,
                                         double ambient, double required = 0, double requiredBreakdown = 0) {
    auto tower = std::make_unique<core::TTower>();
    tower->Name = name;
    tower->Elevation = elevation;
    tower->Distance = distance;
    tower->AmbientTemp = ambient;
    tower->RequiredClearance = required;
    tower->RequiredBreakdownClearance = requiredBreakdown;
    return tower;
}

// A 250 m crossing of AC 70/11 at 12 and 8 daN/mm2, the left support 7 m
// higher than the right one; a climate with ice and wind.
inline std::unique_ptr<core::TIntersect> MakeCrossing(const std::string& name = "12") {
    auto crossing = std::make_unique<core::TIntersect>();
    crossing->Name = name;
    crossing->WireMark = "AC 70/11";
    crossing->MaxStress = 12;
    crossing->MeanStress = 8;
    crossing->SpanNumber = 1;
    crossing->GroundLeft = 100;
    crossing->AttachLeft = 20;
    crossing->GroundRight = 95;
    crossing->AttachRight = 18;
    crossing->CrossingSpan = 250;
    crossing->EquivalentSpan = 200;
    crossing->Material = core::TSupportMaterial::smConcrete;
    return crossing;
}

inline void SetClimate(core::TProject& project) {
    project.Klimat.IceThickness = 10;
    project.Klimat.WindMax = 25;
    project.Klimat.WindIce = 12.5;
    project.Klimat.TempMin = -40;
    project.Klimat.TempMax = 40;
    project.Klimat.TempIce = -5;
    project.Klimat.TempIceWind = -5;
    project.Klimat.TempAverage = 0;
}

// Captions as the crossing program's windows register them.
inline void RegisterWindowCaptions() {
    core::RegisterSharedCaptions();
    core::AddText("Number_of_crossing", "The number of crossing;Номер пересечения");
    core::AddText("M_hor", "M hor.;М гор. ");
    core::AddText("M_ver", "M ver.;М верт.");
    core::AddText("Name_object", "Name of object:;Название сооружения:");
    core::AddText("Reference_temperature", "Reference temperature:;Расчетная температура:");
    core::AddText("Sag", "Sag:;Стрела провеса:");
    core::AddText("Clearance", "Clearance:;Габарит:");
    core::AddText("Length_of_crossing", "Length of crossing span:;Длина пролета пересечения:");
    core::AddText("Clearance_breakdown", "Clearance in breakdown mode:;Габарит в аварийном режиме:");
}

}  // namespace kvtest
