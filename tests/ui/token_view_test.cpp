// The token page in headless frames: what it shows for each token state, and the actions its
// buttons and its paste field give.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/drawn_text.h"
#include "support/headless.h"
#include "support/window_harness.h"
#include "ui/token_view.h"

namespace qv {
namespace {

const std::string kDash = "\xE2\x80\x94";
const std::string kHint = "paste token (ghp_\xE2\x80\xA6 or github_pat_\xE2\x80\xA6)";
constexpr ImU32 kGreen = IM_COL32(0x22, 0xC5, 0x5E, 0xFF);
constexpr ImU32 kRed = IM_COL32(0xEF, 0x44, 0x44, 0xFF);

TEST(LimitCellText, FilledOnlyWhenKnownWithALimit) {
    struct Case {
        bool known;
        double remaining, limit;
        std::string text;
    };
    const Case cases[] = {
        {true, 4999, 5000, "4,999 of 5,000 left"},
        {true, 0, 60, "0 of 60 left"},
        {true, 30, 30, "30 of 30 left"},
        {false, 4999, 5000, kDash},
        {true, 0, 0, kDash},  // GitHub answered without the numbers
        {true, 12, 0, kDash},
        {true, 1, std::nan(""), kDash},
    };
    for (const Case& c : cases)
        EXPECT_EQ(limit_cell_text(c.known, c.remaining, c.limit), c.text)
            << c.known << " " << c.remaining << " " << c.limit;
}

class TokenPage : public ::testing::Test, protected test::FrameTextChecks {
  protected:
    TokenPage() {
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = test::kEnterKey;
        ui.pointer_away();
    }

    std::optional<Action> draw() {
        std::optional<Action> action;
        ui.frame([&] {
            action = token_view(app, ui.theme,
                                [this](const std::string& url) { opened.push_back(url); });
        });
        return action;
    }
    std::vector<test::DrawnText> all(const std::string& text) const {
        std::vector<test::DrawnText> found;
        for (const auto& t : texts())
            if (t.text == text) found.push_back(t);
        return found;
    }

    // A press and a release at the point, far enough in time from the clicks before it not to
    // make a double click with them; the action of each frame goes into `actions`.
    void click_at(ImVec2 pos) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f;
        ui.pointer_away();
        keep(draw());
        io.DeltaTime = 1.0f / 60.0f;
        ui.pointer(pos);
        keep(draw());
        ui.pointer(pos, true);
        keep(draw());
        ui.pointer(pos, false);
        keep(draw());
        ui.pointer_away();
    }
    void click_text(const std::string& text) {
        const auto at = find(text);
        ASSERT_TRUE(at) << text << "\n" << test::joined_texts(texts());
        click_at(ImVec2(at->x + 2, at->y + at->size / 2));
    }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        keep(draw());
    }
    void enter() {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[test::kEnterKey] = true;
        keep(draw());
        io.KeysDown[test::kEnterKey] = false;
        keep(draw());
    }
    void keep(std::optional<Action> a) {
        if (a) actions.push_back(std::move(*a));
    }
    std::vector<std::string> connected_texts() const {
        std::vector<std::string> out;
        for (const Action& a : actions)
            if (const auto* c = std::get_if<act::ConnectToken>(&a)) out.push_back(c->text);
        return out;
    }

    // The system's faces, which have the bullet, the dashes and the middle dot.
    test::HeadlessUi ui{ImVec2(800, 700), true};
    App app;
    std::vector<std::string> opened;
    std::vector<Action> actions;
};

TEST_F(TokenPage, NoTokenAndNoLimits) {
    draw();
    for (const std::string& text :
         {std::string("No token"), std::string("Without token"), std::string("Your limit now"),
          std::string("Searches per minute"), std::string("5,000"),
          std::string("Create a token on GitHub"), kHint,
          std::string("crates.io   No token needed")})
        EXPECT_TRUE(shows(text)) << text << "\n" << test::joined_texts(texts());
    EXPECT_EQ(all(kDash).size(), 2u);
    EXPECT_EQ(all("Add token").size(), 2u) << "the heading and the button";
    EXPECT_FALSE(shows("Open profile"));
    EXPECT_FALSE(shows("Remove token"));
    // Without a token its figures are strong, the with-token ones green.
    EXPECT_EQ(find("60")->colour, im_colour(ui.theme.visuals().strong_text()));
    EXPECT_EQ(find("30")->colour, kGreen);
}

TEST_F(TokenPage, ConnectedViewerWithAndWithoutAName) {
    app.viewer = Viewer{"orla", "Orla Brennan", "https://github.com/orla"};
    app.rate_limit = RateLimit{5000, 4999, 0, 0};
    draw();
    const auto added = find("Token added \xC2\xB7 Orla Brennan (@orla)");
    ASSERT_TRUE(added) << test::joined_texts(texts());
    EXPECT_EQ(added->colour, kGreen);
    EXPECT_TRUE(shows("4,999 of 5,000 left"));
    EXPECT_EQ(all(kDash).size(), 1u) << "a search limit of 0 is not filled in";
    EXPECT_EQ(find("10")->colour, im_colour(ui.theme.visuals().weak_text));
    EXPECT_TRUE(shows("Open profile"));
    EXPECT_TRUE(shows("Remove token"));
    EXPECT_FALSE(shows("Create a token on GitHub"));
    EXPECT_FALSE(shows(kHint));
    EXPECT_EQ(all("Add token").size(), 1u);

    app.viewer->name.clear();
    draw();
    EXPECT_TRUE(shows("Token added \xC2\xB7 @orla")) << test::joined_texts(texts());
}

TEST_F(TokenPage, RedStatusStaysAfterConnecting) {
    app.token_status = "Connected, but couldn't save the token: no keyring";
    draw();
    ASSERT_TRUE(shows(*app.token_status));
    EXPECT_EQ(find(*app.token_status)->colour, kRed);
    app.viewer = Viewer{"orla", "", "https://github.com/orla"};
    draw();
    ASSERT_TRUE(shows(*app.token_status));
    EXPECT_EQ(find(*app.token_status)->colour, kRed);
}

TEST_F(TokenPage, PastedTokenShowsOnlyBullets) {
    app.token_input = "ghp_s3cret";
    draw();
    EXPECT_TRUE(
        shows("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
              "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"))
        << test::joined_texts(texts());
    for (const auto& t : texts()) {
        EXPECT_EQ(t.text.find("s3cret"), std::string::npos) << t.text;
        EXPECT_EQ(t.text.find('*'), std::string::npos) << t.text;
    }
    // The mask leaves the font as it was for every other text.
    EXPECT_EQ(ImGui::GetFont()->FindGlyph('*')->Codepoint, '*');
}

TEST_F(TokenPage, ButtonsGiveTheirActionsAndPages) {
    app.token_input = "  ghp_x  ";
    draw();
    click_text("Add token");  // the button: the last of the two
    app.token_input = "   ";
    click_text("Add token");
    EXPECT_EQ(connected_texts(), (std::vector<std::string>{"  ghp_x  ", "   "}))
        << "sent as typed, blanks and all";
    click_text("Create a token on GitHub");
    EXPECT_EQ(opened, std::vector<std::string>{kNewTokenUrl});

    actions.clear();
    app.viewer = Viewer{"orla", "Orla", "https://github.com/orla"};
    draw();
    click_text("Open profile");
    EXPECT_EQ(opened.back(), "https://github.com/orla");
    EXPECT_TRUE(actions.empty());
    click_text("Remove token");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<act::DisconnectToken>(actions[0]));
}

TEST_F(TokenPage, EnterConnectsOnlyWhenItEndsTheEditing) {
    draw();
    const auto hint = find(kHint);
    ASSERT_TRUE(hint);
    // Right of the text, so that typing goes on at its end.
    const ImVec2 field(hint->x + 290, hint->y + hint->size / 2);
    click_at(field);
    type("ghp_typed");
    EXPECT_TRUE(actions.empty());
    enter();
    EXPECT_EQ(connected_texts(), std::vector<std::string>{"ghp_typed"});

    // Leaving the field by a click, then Enter with no field being edited: nothing.
    actions.clear();
    click_at(field);
    type("x");
    click_at(ImVec2(700, 650));
    enter();
    EXPECT_TRUE(actions.empty());

    // While a check runs the field still edits, but neither Enter nor a button connects.
    app.token_check_running = true;
    click_at(field);
    type("y");
    enter();
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(all("Add token").size(), 1u) << "a spinner in place of the button";
    EXPECT_EQ(app.token_input, "ghp_typedxy");
}

}  // namespace
}  // namespace qv
