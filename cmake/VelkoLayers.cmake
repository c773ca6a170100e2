# The host's layers and the include roots that keep them.
#
# Includes name the layer ("core/host.h", "common/mapping.h"). Each library
# reads its headers from an include folder of its own layer, made in the build
# tree, that holds links to its own layer's sources and to those of the layers
# it stands on, and nothing else: a header of a layer above is not there, so
# an upward include does not compile. The order is the one of docs/host.md's
# source map: common at the bottom; core, draw, panel on it in turn; replay
# beside them on common alone; feed (live sources) on replay; script on panel
# and replay; live and bench side by side on script, live on feed too; cli on
# all of them.
#
# VELKO_LAYER_INCLUDE_<layer> is the folder of each layer, for that layer's
# target_include_directories.

set(VELKO_LAYER_SOURCE_common ${PROJECT_SOURCE_DIR}/common)
foreach(layer core draw panel replay feed script live bench cli)
    set(VELKO_LAYER_SOURCE_${layer} ${PROJECT_SOURCE_DIR}/host/${layer})
endforeach()

# What each layer may include: itself and the layers below it.
set(VELKO_LAYER_REACHES_common common)
set(VELKO_LAYER_REACHES_core ${VELKO_LAYER_REACHES_common} core)
set(VELKO_LAYER_REACHES_draw ${VELKO_LAYER_REACHES_core} draw)
set(VELKO_LAYER_REACHES_panel ${VELKO_LAYER_REACHES_draw} panel)
set(VELKO_LAYER_REACHES_replay ${VELKO_LAYER_REACHES_common} replay)
set(VELKO_LAYER_REACHES_feed ${VELKO_LAYER_REACHES_replay} feed)
set(VELKO_LAYER_REACHES_script ${VELKO_LAYER_REACHES_panel} replay script)
set(VELKO_LAYER_REACHES_live ${VELKO_LAYER_REACHES_script} feed live)
set(VELKO_LAYER_REACHES_bench ${VELKO_LAYER_REACHES_script} bench)
set(VELKO_LAYER_REACHES_cli ${VELKO_LAYER_REACHES_script} feed live bench cli)

set(VELKO_LAYERS common core draw panel replay feed script live bench cli)
foreach(layer ${VELKO_LAYERS})
    set(folder ${CMAKE_BINARY_DIR}/layers/${layer})
    # Made afresh at each configure; removing the folder removes the links,
    # not the sources they point at.
    file(REMOVE_RECURSE ${folder})
    file(MAKE_DIRECTORY ${folder})
    foreach(reached ${VELKO_LAYER_REACHES_${layer}})
        file(CREATE_LINK ${VELKO_LAYER_SOURCE_${reached}} ${folder}/${reached} SYMBOLIC)
    endforeach()
    set(VELKO_LAYER_INCLUDE_${layer} ${folder})
endforeach()
