// A fake of the crossing program's windows and a small crossing project for the
// calculation and sketch tests (test-only: linked by tests alone).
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

// A steel-aluminium wire of the national standard: group 1, modulus 8250 daN/mm2, expansion 19.2e-6 1/°C;
// diameter in mm, area in mm2, weight in kg/m.
core::TWireRecord SteelAluminiumWire(const std::string& name, double diameter, double area, double weight);
// AC 70/11 of that standard (its mark in Latin letters).
core::TWireRecord Ac70();

// A crossed structure. Its numbers are named where it is made (designated initialisers, in this order), so
// that two of them cannot change places unnoticed: MakeTower({.name = "Road", .elevation = 96,
// .distance = 120, .ambient = 15, .required = 3}); what is left out is 0.
struct TowerInput {
    std::string name;
    double elevation = 0;          // m
    double distance = 0;           // m from the left support
    double ambient = 0;            // °C
    double required = 0;           // required clearance, m
    double requiredBreakdown = 0;  // required clearance after a break, m
};
std::unique_ptr<core::TTower> MakeTower(const TowerInput& in);

// A 250 m crossing of AC 70/11 at 12 and 8 daN/mm2, the left support 7 m
// higher than the right one; a climate with ice and wind.
std::unique_ptr<core::TIntersect> MakeCrossing(const std::string& name = "12");

void SetClimate(core::TProject& project);

// Captions as the crossing program's windows register them.
void RegisterWindowCaptions();

}  // namespace kvtest
