#include "reading/DecodeRunner.h"

DecodeRunner::~DecodeRunner() = default;

void DecodeRunner::run(const std::function<void()> &job)
{
    job();
}
