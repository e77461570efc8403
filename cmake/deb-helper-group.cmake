# Run by CPack after it made the Debian package: the input helper becomes group `input`, mode
# 2755, in the package's archive (dpkg takes the group by name; 65534, nogroup, where the name
# is unknown, which the package's preinst prevents).
foreach(deb ${CPACK_PACKAGE_FILES})
  if(deb MATCHES "\\.deb$")
    execute_process(COMMAND python3 ${CPACK_HOP_DEB_FILE_GROUP} ${deb} ./${CPACK_HOP_HELPER_IN_PACKAGE} input 65534 2755
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
