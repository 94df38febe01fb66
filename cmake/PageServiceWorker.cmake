# Writes the page's service worker (cmake -P) from its template, versioned by the parts it keeps:
# any change to one of them makes a new worker, which browsers then install.
#   -DPAGE=folder -DPARTS=a;b;... -DTEMPLATE=service-worker.js.in
set(hashes "")
set(quoted "")
foreach(part IN LISTS PARTS)
  file(SHA256 "${PAGE}/${part}" hash)
  string(APPEND hashes "${part} ${hash}\n")
  list(APPEND quoted "'${part}'")
endforeach()
string(SHA256 DOTSPHERE_PAGE_VERSION "${hashes}")
string(SUBSTRING "${DOTSPHERE_PAGE_VERSION}" 0 16 DOTSPHERE_PAGE_VERSION)
list(JOIN quoted ", " DOTSPHERE_PAGE_PARTS)
configure_file("${TEMPLATE}" "${PAGE}/service-worker.js" @ONLY)
