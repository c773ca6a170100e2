// The three built modules, opened once for the whole test program and kept
// open to its end, as the host keeps its libraries.
#pragma once

#include <memory>
#include <vector>

#include "host_fixture.h"
#include "core/module.h"

namespace host_fixture {

inline const std::vector<std::unique_ptr<velko::LoadedModule>>& built_modules()
{
    static const std::vector<std::unique_ptr<velko::LoadedModule>> loaded = [] {
        std::vector<std::unique_ptr<velko::LoadedModule>> list;
        for (const char* name : {"Velkogauges1.gau", "Velkoswitches.gau", "Velkogauges2.gau"}) {
            list.push_back(velko::open_module(bin_dir() + name));
        }
        return list;
    }();
    return loaded;
}

} // namespace host_fixture
