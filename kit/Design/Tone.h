#pragma once
// The judgement a figure carries: plain, good news, bad news, or absent.
namespace qm::kit {

enum class Tone { neutral, gain, loss, missing };

}  // namespace qm::kit
