# Shared precompiled headers. Qt's headers (and the test framework's) are most of what each
# file compiles; every target reuses one of four precompiled sets (logic, widgets, each with
# or without the test framework), which cuts the time of a clean build, and the test command
# makes three. GCC itself checks that a set suits a file's flags and compiles the file without
# it where not (-Winvalid-pch names such files). Builds with a compiler cache go without:
# the cache serves them better, and they keep every file's own includes checked.
if(CMAKE_CXX_COMPILER_LAUNCHER OR VELQUIN_BUILD_FUZZ)
  set(velquin_pch_default OFF)
else()
  set(velquin_pch_default ON)
endif()
option(VELQUIN_PCH "Share precompiled Qt headers between the targets" ${velquin_pch_default})

set(velquin_pch_core
  <algorithm> <cstdint> <functional> <map> <memory> <optional> <string> <vector>
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDate> <QtCore/QDateTime>
  <QtCore/QDir> <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash>
  <QtCore/QList> <QtCore/QLocale> <QtCore/QMap> <QtCore/QObject> <QtCore/QPointer>
  <QtCore/QProcess> <QtCore/QRegularExpression> <QtCore/QSaveFile> <QtCore/QSet>
  <QtCore/QStandardPaths> <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir>
  <QtCore/QThread> <QtCore/QTimer> <QtCore/QVariant>)
set(velquin_pch_widgets
  <QtCore/QAbstractItemModel> <QtCore/QMimeData> <QtGui/QKeyEvent> <QtGui/QMouseEvent>
  <QtGui/QPainter> <QtWidgets/QAbstractItemView> <QtWidgets/QApplication>
  <QtWidgets/QCheckBox> <QtWidgets/QComboBox> <QtWidgets/QDialog> <QtWidgets/QFormLayout>
  <QtWidgets/QGridLayout> <QtWidgets/QBoxLayout> <QtWidgets/QHeaderView> <QtWidgets/QLabel>
  <QtWidgets/QLineEdit> <QtWidgets/QMenu> <QtWidgets/QProgressBar> <QtWidgets/QPushButton>
  <QtWidgets/QRadioButton> <QtWidgets/QSpinBox> <QtWidgets/QStyle>
  <QtWidgets/QStyledItemDelegate> <QtWidgets/QTabBar> <QtWidgets/QToolButton>
  <QtWidgets/QTreeView> <QtWidgets/QWidget>)

# Does TARGET link LIB, directly or through one of our own libraries?
function(velquin_links target lib out)
  set(seen)
  set(queue ${target})
  set(found FALSE)
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(deps)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ideps ${t} INTERFACE_LINK_LIBRARIES)
    foreach(d IN LISTS deps ideps)
      if(d STREQUAL lib)
        set(found TRUE)
        break()
      endif()
      if(d AND NOT d MATCHES "NOTFOUND$|^\\$<")
        list(APPEND queue ${d})
      endif()
    endforeach()
    if(found)
      break()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(velquin_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    velquin_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the project the set that suits what it links.
function(velquin_precompile_headers)
  if(NOT VELQUIN_PCH)
    return()
  endif()
  velquin_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(empty ${PROJECT_BINARY_DIR}/velquin_pch_host.cpp)
  file(WRITE ${empty} "// The host of a shared precompiled header.\n")
  # The test framework's sets only where the tests are built: the program alone has no
  # test framework to link.
  set(kinds core widgets)
  if(TARGET GTest::gtest)
    list(APPEND kinds core_test widgets_test)
  endif()
  foreach(kind IN LISTS kinds)
    set(host velquin_pch_${kind})
    add_library(${host} STATIC ${empty})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    set(headers ${velquin_pch_core})
    if(kind MATCHES "^widgets")
      target_link_libraries(${host} PRIVATE Qt6::Widgets)
      list(APPEND headers ${velquin_pch_widgets})
    else()
      target_link_libraries(${host} PRIVATE Qt6::Core)
    endif()
    if(kind MATCHES "_test$")
      target_link_libraries(${host} PRIVATE GTest::gtest)
      list(APPEND headers <gtest/gtest.h>)
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endforeach()
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
       OR t MATCHES "^velquin_pch_")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
      continue()
    endif()
    velquin_links(${t} Qt6::Core qt)
    if(NOT qt)
      continue()
    endif()
    velquin_links(${t} Qt6::Widgets widgets)
    velquin_links(${t} GTest::gtest gtest)
    if(widgets)
      set(kind widgets)
    else()
      set(kind core)
    endif()
    if(gtest)
      string(APPEND kind _test)
    endif()
    target_precompile_headers(${t} REUSE_FROM velquin_pch_${kind})
  endforeach()
endfunction()
