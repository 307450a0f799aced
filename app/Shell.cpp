// TutorApp: the shell — shared utilities and, for now, the navigation stand-ins.
#include <algorithm>

#include "app/TutorApp.h"
#include "engine/io/Utf16.h"

namespace tutor {

TutorApp::TutorApp() {
    SubscribeToConversation();
}

int TutorApp::Minutes() const {
    if (balance < 0) return 0;
    return static_cast<int>(balance / std::max(creditsPerMinute, 1.0f));
}

std::string TutorApp::Short(const std::exception& e) {
    return engine::Utf16::Prefix(e.what(), 140);
}

void TutorApp::GoHome() {
    Shown.push_back("GoHome");
}
void TutorApp::ShowMessage(const std::string& title, const std::string& body) {
    Shown.push_back("ShowMessage " + title + " | " + body);
}
void TutorApp::ShowOnboarding() {
    Shown.push_back("ShowOnboarding");
}
void TutorApp::ShowHomeScreen() {
    Shown.push_back("ShowHomeScreen");
}
void TutorApp::ShowConversationScreen() {
    Shown.push_back("ShowConversationScreen");
}

}  // namespace tutor
