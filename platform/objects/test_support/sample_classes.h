// Small component classes that exercise every kind of published property, a
// parent/child tree, a collection, a string list, a defined mixed list and a
// binary property, for the tests and the fuzz harness of the form reader.
#pragma once

#include "platform/objects/filer.h"
#include "platform/objects/lists.h"
#include "platform/objects/object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvtest {

using ui::Set;

enum TSampleAlign { saLeft, saRight, saCenter };
enum TSampleStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TSampleStyles = Set<TSampleStyle>;

constexpr std::int32_t kClWindowText = static_cast<std::int32_t>(0xFF000008u);
constexpr std::int32_t kClBtnFace = static_cast<std::int32_t>(0xFF00000Fu);

class TSampleFont : public ui::TPersistent {
    KV_OBJECT(TSampleFont, ui::TPersistent)
public:
    static void Describe(ui::ClassBuilder<TSampleFont>& c);
    void Assign(const ui::TPersistent* source) override;
    std::int32_t GetColor() const { return color_; }
    void SetColor(std::int32_t v) { color_ = v; }
    int GetHeight() const { return height_; }
    void SetHeight(int v) { height_ = v; }
    std::string GetName() const { return name_; }
    void SetName(const std::string& v) { name_ = v; }
    TSampleStyles GetStyle() const { return style_; }
    void SetStyle(TSampleStyles v) { style_ = v; }

private:
    std::int32_t color_ = kClWindowText;
    int height_ = -11;
    std::string name_ = "MS Sans Serif";
    TSampleStyles style_;
};

class TSampleColumn : public ui::TCollectionItem {
    KV_OBJECT(TSampleColumn, ui::TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    static void Describe(ui::ClassBuilder<TSampleColumn>& c);
    int GetWidth() const { return width_; }
    void SetWidth(int v) { width_ = v; }
    std::string GetCaption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }

private:
    int width_ = 64;
    std::string caption_;
};

class TSamplePanel;

// A visual-like component: a parent, geometry, a colour taken from the parent
// unless set (the stored predicate), a font sub-object, a reference and an event.
class TSampleControl : public ui::TComponent {
    KV_OBJECT(TSampleControl, ui::TComponent)
public:
    explicit TSampleControl(ui::TComponent* owner);
    ~TSampleControl() override;
    static void Describe(ui::ClassBuilder<TSampleControl>& c);

    int GetLeft() const { return left_; }
    void SetLeft(int v) { left_ = v; }
    int GetTop() const { return top_; }
    void SetTop(int v) { top_ = v; }
    int GetWidth() const { return width_; }
    void SetWidth(int v) { width_ = v; }
    int GetHeight() const { return height_; }
    void SetHeight(int v) { height_ = v; }
    std::string GetCaption() const { return caption_; }
    void SetCaption(const std::string& v) { caption_ = v; }
    TSampleAlign GetAlign() const { return align_; }
    void SetAlign(TSampleAlign v) { align_ = v; }
    bool GetParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    std::int32_t GetColor() const { return color_; }
    void SetColor(std::int32_t v) {
        color_ = v;
        parentColor_ = false;
    }
    bool IsColorStored() const { return !parentColor_; }
    TSampleFont* GetFont() const { return font_.get(); }
    void SetFont(TSampleFont* v) { font_->Assign(v); }
    bool GetVisible() const { return visible_; }
    void SetVisible(bool v) { visible_ = v; }
    TSampleControl* GetBuddy() const { return buddy_; }
    void SetBuddy(TSampleControl* v);

    ui::TNotifyEvent OnClick;

    bool HasParent() const override { return true; }
    ui::TComponent* GetParentComponent() const override;
    void SetParentComponent(ui::TComponent* parent) override;
    void Loaded() override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    TSamplePanel* Parent() const { return parent_; }
    void DetachFromParent() { parent_ = nullptr; }

    int loadedCalls = 0;

private:
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::string caption_;
    TSampleAlign align_ = saLeft;
    bool parentColor_ = true;
    std::int32_t color_ = kClBtnFace;
    std::unique_ptr<TSampleFont> font_ = std::make_unique<TSampleFont>();
    bool visible_ = true;
    TSampleControl* buddy_ = nullptr;
    TSamplePanel* parent_ = nullptr;
};

class TSamplePanel : public TSampleControl {
    KV_OBJECT(TSamplePanel, TSampleControl)
public:
    using TSampleControl::TSampleControl;
    ~TSamplePanel() override;
    void GetChildren(const std::function<void(ui::TComponent*)>& proc, ui::TComponent* root) override;
    std::vector<TSampleControl*> children;
};

// One node of the mixed defined list "Data", kept as read so it can be written back.
struct DataItem {
    ui::TValueType type = ui::vaNull;
    std::int64_t integer = 0;
    long double real = 0;
    std::string text;
    std::vector<std::string> members;
    std::vector<DataItem> items;
};

class TSampleList : public TSampleControl {
    KV_OBJECT(TSampleList, TSampleControl)
public:
    explicit TSampleList(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TSampleList>& c);
    void DefineProperties(ui::TFiler& filer) override;

    long double GetRatio() const { return ratio_; }
    void SetRatio(long double v) { ratio_ = v; }
    int GetCursor() const { return cursor_; }
    void SetCursor(int v) { cursor_ = v; }
    std::uint16_t GetShortCut() const { return shortCut_; }
    void SetShortCut(std::uint16_t v) { shortCut_ = v; }
    ui::TStringList* GetItems() const { return items_.get(); }
    void SetItems(ui::TStringList* v) { items_->Assign(v); }
    ui::TCollection* GetColumns() const { return columns_.get(); }
    void SetColumns(ui::TCollection* v) { columns_->Assign(v); }

    std::vector<DataItem> data;  // the "Data" list's items
    std::string blob;            // the "Blob" bytes
    bool hasData = false;

private:
    long double ratio_ = 0;
    int cursor_ = 0;
    std::uint16_t shortCut_ = 0;
    std::unique_ptr<ui::TStringList> items_ = std::make_unique<ui::TStringList>();
    std::unique_ptr<ui::TCollection> columns_;
};

// A non-visual component: written after the root's controls.
class TSampleTimer : public ui::TComponent {
    KV_OBJECT(TSampleTimer, ui::TComponent)
public:
    using TComponent::TComponent;
    static void Describe(ui::ClassBuilder<TSampleTimer>& c);
    int GetInterval() const { return interval_; }
    void SetInterval(int v) { interval_ = v; }
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    void Loaded() override;

private:
    int interval_ = 1000;
    bool enabled_ = true;
};

// The root: fields for its components, handlers for its events, and a log of Loaded calls.
class TSampleForm : public TSamplePanel {
    KV_OBJECT(TSampleForm, TSamplePanel)
public:
    explicit TSampleForm(ui::TComponent* owner = nullptr) : TSamplePanel(owner) {}
    static void Describe(ui::ClassBuilder<TSampleForm>& c);
    void GetChildren(const std::function<void(ui::TComponent*)>& proc, ui::TComponent* root) override;

    void ButtonClick(ui::TObject* sender);
    void FormShow(ui::TObject* sender);

    ui::TNotifyEvent OnShow;
    TSamplePanel* Panel1 = nullptr;
    TSampleControl* Button1 = nullptr;
    TSampleList* List1 = nullptr;
    std::vector<std::string> log;  // "Loaded <name>" entries and handler calls
};

// Registers the classes above with the class registry (idempotent).
void RegisterSampleClasses();
// The log of the root that owns `component` (the root itself when it has no owner).
std::vector<std::string>* LogOf(ui::TComponent* component);

}  // namespace kvtest
