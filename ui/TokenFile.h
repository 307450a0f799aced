// The design token file of one theme ("Tokens/tokens.<name>"), read from JSON by field name: colours by
// token name, five type styles, corner radii and layout sizes. Sizes and radii are in canvas UI units.
// Some fields are carried for the designers and not read by the app (noted below).
#pragma once

#include <string>

#include "engine/io/Json.h"

namespace tutor {

// Colours in HTML notation ("#RRGGBB", "#RRGGBBAA", short forms, basic names), by token name.
struct TokenColors {
    std::string bg;              // screens; input fills; nominal colour of fill-less boxes
    std::string surface;         // cards, sheets, bubbles, chips, icon buttons
    std::string surface2;        // secondary surfaces
    std::string line;            // dividers, light borders
    std::string lineStrong;      // borders of inputs and outline buttons
    std::string text;            // primary text
    std::string text2;           // secondary text, icon-button icons
    std::string primary;         // primary buttons, active states
    std::string primaryPressed;  // not read
    std::string onPrimary;       // text and icons on primary
    std::string primarySoft;     // soft highlight fills
    std::string accent;          // badges
    std::string onAccent;        // text on accent
    std::string accentSoft;      // soft accent fills
    std::string accentFg;        // accent-coloured text and icons
    std::string warning;         // warning state of the status dot
    std::string warningSoft;     // soft warning fills
    std::string warningFg;       // warning text and icons
    std::string stage;           // background of the 3D stage camera
    std::string scrim;           // dimming layer behind sheets and dialogs
    VELUNORA_RECORD(TokenColors, bg, surface, surface2, line, lineStrong, text, text2, primary,
                    primaryPressed, onPrimary, primarySoft, accent, onAccent, accentSoft, accentFg, warning,
                    warningSoft, warningFg, stage, scrim)
};

struct TokenType {
    std::string font;    // not read: the font file follows from weight
    int size = 0;        // font size
    int lineHeight = 0;  // line height in UI units
    int weight = 0;      // 400..800
    VELUNORA_RECORD(TokenType, font, size, lineHeight, weight)
};

struct TokenTypes {
    TokenType title, heading, body, caption, button;
    VELUNORA_RECORD(TokenTypes, title, heading, body, caption, button)
};

struct TokenRadius {
    int sm = 0, md = 0, lg = 0;
    int pill = 0;  // not read
    VELUNORA_RECORD(TokenRadius, sm, md, lg, pill)
};

// Read by the app: button, chip, navBar, bubbleMaxWidth, stageRatio; the rest is carried.
struct TokenSize {
    int touchMin = 0, button = 0, iconButton = 0, mic = 0, micRingMax = 0, chip = 0, tag = 0, navBar = 0,
        statusBar = 0, gestureInset = 0, icon = 0, screenMargin = 0, bubbleMaxWidth = 0;
    float stageRatio = 0;  // share of the screen height taken by the 3D stage, 0..1
    float eyeLine = 0;
    VELUNORA_RECORD(TokenSize, touchMin, button, iconButton, mic, micRingMax, chip, tag, navBar, statusBar,
                    gestureInset, icon, screenMargin, bubbleMaxWidth, stageRatio, eyeLine)
};

struct TokenFile {
    std::string theme;  // the theme's own name
    TokenColors color;
    TokenTypes type;
    TokenRadius radius;
    TokenSize size;
    VELUNORA_RECORD(TokenFile, theme, color, type, radius, size)
};

}  // namespace tutor
