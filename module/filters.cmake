# The library's filters, one folder of filters/ a line, in class-table order: lookup and
# registration walk the table in this order, so a new filter goes at the end. Each folder
# declares what the module needs with mivo_filter() (cmake/mivo_filter.cmake).
set(MIVO_FILTERS
  frameeater
  audioresample
  buffer
  videobuffer
  timeoffset
)
