# Packages this build tree as `make package` packages the release build, and
# checks the result: every file in its standard place and nothing else,
# owned by root with the usual modes, the control fields, dependencies
# worked out from the programs' libraries, and programs that run from the
# unpacked package. The build's own programs go in, so the test costs no
# second build; a sanitizer build then adds its runtime to the dependencies,
# which the checks allow.
# cmake -DBUILD=... -DOUT=... -DVERSION=... -DAPPSTREAM_ID=... -DGUI=ON|OFF -P package_contents.cmake
function(run)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}: exit ${rc}\n${out}\n${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${OUT})
run(cpack --config ${BUILD}/CPackConfig.cmake -B ${OUT})
run(dpkg --print-architecture)
string(STRIP "${out}" arch)
set(deb ${OUT}/quenlor_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
    file(GLOB made ${OUT}/*.deb)
    message(FATAL_ERROR "no ${deb}; cpack made: ${made}")
endif()

set(problems "")

# The files, not the folders: the package must hold exactly these.
set(expected
    ./usr/bin/qnlv-cli
    ./usr/share/bash-completion/completions/qnlv-cli
    ./usr/share/doc/quenlor/changelog.gz
    ./usr/share/doc/quenlor/copyright
    "./usr/share/doc/quenlor/examples/DEMO01/Elise Marchand/Café Noir.mp3"
    "./usr/share/doc/quenlor/examples/DEMO01/The Harbour Lights/01 Morning Tide.mp3"
    "./usr/share/doc/quenlor/examples/DEMO01/The Harbour Lights/02 Paper Boats.mp3"
    ./usr/share/doc/quenlor/examples/demo.m3d
    ./usr/share/man/man1/qnlv-cli.1.gz)
if(GUI)
    list(APPEND expected
        ./usr/bin/qnlv
        ./usr/share/applications/qnlv.desktop
        ./usr/share/icons/hicolor/128x128/apps/qnlv.png
        ./usr/share/icons/hicolor/256x256/apps/qnlv.png
        ./usr/share/icons/hicolor/32x32/apps/qnlv.png
        ./usr/share/icons/hicolor/48x48/apps/qnlv.png
        ./usr/share/icons/hicolor/64x64/apps/qnlv.png
        ./usr/share/icons/hicolor/scalable/apps/qnlv.svg
        ./usr/share/man/man1/qnlv.1.gz
        ./usr/share/metainfo/${APPSTREAM_ID}.metainfo.xml
        ./usr/share/mime/packages/quenlor-madf.xml)
endif()
list(SORT expected)

run(dpkg-deb -c ${deb})
string(REPLACE ";" "\\;" listing "${out}")
string(REPLACE "\n" ";" listing "${listing}")
set(files "")
foreach(entry IN LISTS listing)
    if(entry STREQUAL "")
        continue()
    endif()
    if(NOT entry MATCHES "^([-d])([-rwx]+) root/root +[0-9]+ [-0-9]+ [0-9:]+ (.*)$")
        string(APPEND problems "not a plain file or folder owned by root: ${entry}\n")
        continue()
    endif()
    set(type ${CMAKE_MATCH_1})
    set(mode ${CMAKE_MATCH_2})
    set(path ${CMAKE_MATCH_3})
    if(type STREQUAL "d")
        set(want rwxr-xr-x)
    elseif(path MATCHES "^\\./usr/bin/")
        set(want rwxr-xr-x)
    else()
        set(want rw-r--r--)
    endif()
    if(NOT mode STREQUAL want)
        string(APPEND problems "${path} has mode ${mode}, not ${want}\n")
    endif()
    if(type STREQUAL "-")
        list(APPEND files ${path})
    endif()
endforeach()
list(SORT files)
if(NOT files STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${files})
    set(extra ${files})
    list(REMOVE_ITEM extra ${expected})
    string(APPEND problems "files missing: ${missing}\nfiles not expected: ${extra}\n")
endif()

function(field name result)
    execute_process(COMMAND dpkg-deb -f ${deb} ${name} OUTPUT_VARIABLE value)
    string(STRIP "${value}" value)
    set(${result} "${value}" PARENT_SCOPE)
endfunction()

field(Package package)
field(Version version)
field(Architecture architecture)
field(Section section)
field(Maintainer maintainer)
field(Description description)
field(Depends depends)
foreach(check
        "package;quenlor" "version;${VERSION}" "architecture;${arch}" "section;sound")
    list(GET check 0 name)
    list(GET check 1 want)
    if(NOT "${${name}}" STREQUAL want)
        string(APPEND problems "${name} is '${${name}}', not '${want}'\n")
    endif()
endforeach()
if(NOT maintainer MATCHES "^[^<]+ <[^@> ]+@[^> ]+>$")
    string(APPEND problems "maintainer '${maintainer}' is not 'Name <address>'\n")
endif()
if(NOT description MATCHES "^[a-z][^\n]+\n .+")
    string(APPEND problems "description has no synopsis and long text: '${description}'\n")
endif()

# dpkg-shlibdeps gives every library package a lower bound on its version;
# the libraries the programs link by name must all be there.
set(libraries libc6 "libstdc\\+\\+6" libqt6core6 libqt6gui6 "libtag1[a-z0-9-]*" libblkid1)
if(GUI)
    list(APPEND libraries libqt6widgets6)
endif()
foreach(library IN LISTS libraries)
    if(NOT depends MATCHES "(^|, )${library} \\(>= [^)]+\\)")
        string(APPEND problems "Depends lacks ${library} (>= ...): ${depends}\n")
    endif()
endforeach()
if(GUI AND NOT depends MATCHES "(^|, )qt6-qpa-plugins(,|$)")
    string(APPEND problems "Depends lacks qt6-qpa-plugins: ${depends}\n")
endif()

# Unpacked, the programs run and tell the package's version; the desktop
# entry finds the viewer by name, as /usr/bin is on every PATH.
set(root ${OUT}/root)
run(dpkg-deb -x ${deb} ${root})
run(${root}/usr/bin/qnlv-cli --version)
if(NOT out STREQUAL "qnlv-cli ${VERSION}\n")
    string(APPEND problems "unpacked qnlv-cli --version says '${out}'\n")
endif()
if(GUI)
    run(${root}/usr/bin/qnlv --version)
    if(NOT out STREQUAL "qnlv ${VERSION}\n")
        string(APPEND problems "unpacked qnlv --version says '${out}'\n")
    endif()
    file(READ ${root}/usr/share/applications/qnlv.desktop entry)
    if(NOT entry MATCHES "\nExec=qnlv %f\n")
        string(APPEND problems "the desktop entry does not start qnlv by name:\n${entry}\n")
    endif()
    if(NOT entry MATCHES "\nName=Quenlor\n")
        string(APPEND problems "the desktop entry's name is not 'Quenlor':\n${entry}\n")
    endif()
    # The metadata as a software centre meets it: with its desktop entry and icons.
    find_program(APPSTREAMCLI appstreamcli)
    if(APPSTREAMCLI)
        execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${root}
                        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            string(APPEND problems "appstreamcli validate-tree:\n${out}${err}\n")
        endif()
    endif()
endif()

if(NOT problems STREQUAL "")
    message(FATAL_ERROR "${deb}:\n${problems}")
endif()
message(STATUS "${deb}: ${depends}")
