// What a learner who typed Persian meant, in English, so the tutor can say "In English you'd say: …":
// the everyday phrases learners type most, then a single word through the glossary.
#pragma once

#include <string>
#include <string_view>

namespace velunora::server::persian {

// The English of a Persian message, as one sentence with its capital and end mark; "" when neither the
// phrase list nor the glossary knows it.
std::string InEnglish(std::string_view text);

}  // namespace velunora::server::persian
