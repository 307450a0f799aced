// ShellState: what the shell keeps — the canvas and the screen registry, the roots the shell navigates
// between, the insets, the deep link waiting for the first home screen. Written by Shell.cpp only; other
// areas reach it through TutorApp's navigation operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/host/Host.h"
#include "engine/math/Rect.h"
#include "engine/ui/WeakRef.h"

namespace engine {
class Camera;
class Canvas;
class RectTransform;
}  // namespace engine

namespace tutor {

class HomeScreen;
class NavBar;

struct ShellState {
    ShellState();
    ~ShellState();

    engine::Canvas* canvas = nullptr;
    engine::RectTransform* uiRoot = nullptr;
    // The registry in BuildScreens order (which is also ActiveScreenName's search order).
    std::vector<engine::RectTransform*> screens;
    std::unique_ptr<HomeScreen> home;
    std::unique_ptr<NavBar> nav;
    // The conversation screen's root (the screen itself is the app's).
    engine::RectTransform* conversationRoot = nullptr;
    engine::RectTransform *login = nullptr, *onboarding = nullptr, *intro = nullptr, *download = nullptr,
                          *shop = nullptr, *review = nullptr, *words = nullptr, *profile = nullptr;

    int topInset = 0, bottomInset = 0;  // canvas units
    int lastW = -1, lastH = -1;         // pixels
    engine::Rect lastSafe;

    // Set by the first after-login sequence, for the life of the process (the engines exist from then on).
    bool initialized = false;
    // Set by the first home sequence: from then on deep links run as they arrive.
    bool loggedInUi = false;
    std::string pendingLink;
    engine::Host::HandlerId linkHandler = 0;

    // An open message dialog: its texts, so that a rebuild can draw it again, and its current nodes.
    struct Message {
        std::uint64_t id = 0;
        std::string title, body;
        engine::WeakRef<engine::RectTransform> root;
    };
    // Oldest first (the newest is on top).
    std::vector<Message> messages;
    std::uint64_t lastMessageId = 0;
};

}  // namespace tutor
