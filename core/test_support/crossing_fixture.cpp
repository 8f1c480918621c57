/*
 * Builds the wire, crossed structures, crossing, climate and captions that the calculation tests
 * start from. The parts are independent objects: a test puts the wire in the catalogue, adds
 * towers to a crossing and the crossing to a project, then changes single values. Tests work out
 * expected results from these numbers, so changing one here shifts them.
 */
#include "core/test_support/crossing_fixture.h"

namespace kvtest {

core::TWireRecord SteelAluminiumWire(const std::string& name, double diameter, double area, double weight) {
    core::TWireRecord wire;
    wire.Group = 1;
    wire.Name = name;
    wire.Diameter = diameter;
    wire.Area = area;
    wire.Weight = weight;
    wire.Modulus = 8250;
    wire.Expansion = 1.92E-5;
    return wire;
}

core::TWireRecord Ac70() { return SteelAluminiumWire("AC 70/11", 11.4, 79.3, 0.276); }

std::unique_ptr<core::TTower> MakeTower(const TowerInput& in) {
    auto tower = std::make_unique<core::TTower>();
    tower->Name = in.name;
    tower->Elevation = in.elevation;
    tower->Distance = in.distance;
    tower->AmbientTemp = in.ambient;
    tower->RequiredClearance = in.required;
    tower->RequiredBreakdownClearance = in.requiredBreakdown;
    return tower;
}

std::unique_ptr<core::TIntersect> MakeCrossing(const std::string& name) {
    auto crossing = std::make_unique<core::TIntersect>();
    crossing->Name = name;
    // Must equal the name given in Ac70, letter case included, or the calculation does not find
    // the wire.
    crossing->WireMark = "AC 70/11";
    crossing->MaxStress = 12;
    crossing->MeanStress = 8;
    crossing->SpanNumber = 1;
    // The attachment points stand at 100 + 20 = 120 m and 95 + 18 = 113 m, hence the 7 m
    // difference.
    crossing->GroundLeft = 100;
    crossing->AttachLeft = 20;
    crossing->GroundRight = 95;
    crossing->AttachRight = 18;
    crossing->CrossingSpan = 250;
    crossing->EquivalentSpan = 200;
    crossing->Material = core::TSupportMaterial::smConcrete;
    return crossing;
}

void SetClimate(core::TProject& project) {
    project.Klimat.IceThickness = 10;
    project.Klimat.WindMax = 25;
    project.Klimat.WindIce = 12.5;
    // The minimum must stay below the ice-with-wind temperature, or the calculation ends with a
    // result code.
    project.Klimat.TempMin = -40;
    project.Klimat.TempMax = 40;
    project.Klimat.TempIce = -5;
    project.Klimat.TempIceWind = -5;
    project.Klimat.TempAverage = 0;
}

void RegisterWindowCaptions() {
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
