# Validates files through the schema catalog alone, as a user's tools find the schemas: the
# catalog and the schemas are copied into a folder of their own (as they are installed, with
# nothing else beside them) and xmllint is given a schema only by its identifier, which it
# resolves through XML_CATALOG_FILES. Arguments:
#   XMLLINT, XMLCATALOG (may be empty), CATALOG (schemas/catalog.xml), WORK (a scratch folder);
#   ENTRIES: "system" or "uri", the kind of catalog entry kept in the copy, so that each kind is
#     proved on its own (xmllint tries the system entries first);
#   CASES: a list of IDENTIFIER=FILE, each file to validate against the schema of that identifier;
#   SWAP: when ON, the copy maps the top-level file's schema and the source file's schema to each
#     other's file, and every case must then be refused.
get_filename_component(schema_dir ${CATALOG} DIRECTORY)
set(copy ${WORK}/schemas)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${copy})
file(GLOB schemas ${schema_dir}/*.xsd)
file(COPY ${schemas} DESTINATION ${copy})

file(READ ${CATALOG} catalog)
if(ENTRIES STREQUAL "system")
  set(dropped uri)
else()
  set(dropped system)
endif()
string(REGEX REPLACE "<${dropped} [^>]*/>" "" catalog "${catalog}")
if(catalog MATCHES "<${dropped} " OR NOT catalog MATCHES "<${ENTRIES} ")
  message(FATAL_ERROR "${CATALOG}: cannot keep only its ${ENTRIES} entries")
endif()
if(SWAP)
  string(REPLACE "\"trace_sources.xsd\"" "\"swapped\"" catalog "${catalog}")
  string(REPLACE "\"trace_source.xsd\"" "\"trace_sources.xsd\"" catalog "${catalog}")
  string(REPLACE "\"swapped\"" "\"trace_source.xsd\"" catalog "${catalog}")
endif()
file(WRITE ${copy}/catalog.xml "${catalog}")
set(ENV{XML_CATALOG_FILES} ${copy}/catalog.xml)

# validate(identifier file): the file must validate against the schema the identifier names; in
# the swapped copy it must be refused (xmllint's 3), having been checked against the other schema.
function(validate identifier file)
  execute_process(COMMAND ${XMLLINT} --nonet --noout --schema ${identifier} ${file}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(SWAP)
    if(NOT result EQUAL 3 OR NOT output MATCHES "No matching global declaration")
      message(FATAL_ERROR "${file} against ${identifier} through a swapped catalog: expected "
                          "a refusal, xmllint answered ${result}:\n${output}")
    endif()
  elseif(NOT result EQUAL 0)
    message(FATAL_ERROR "${file} does not validate against ${identifier} through the catalog's "
                        "${ENTRIES} entries (${result}):\n${output}")
  endif()
endfunction()

foreach(case IN LISTS CASES)
  string(REPLACE "=" ";" parts "${case}")
  list(GET parts 0 identifier)
  list(GET parts 1 file)
  validate(${identifier} ${file})
endforeach()
if(SWAP)
  return()
endif()

# The register sets' schema declares no element of its own: a schema that includes it by its
# identifier gives register_set one, and a register set of both PMC registers validates.
set(including ${WORK}/register_set.xsd)
file(WRITE ${including} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">
  <xs:include schemaLocation=\"urn:pmc-cfg-api:schemas:register_sets\"/>
  <xs:element name=\"register_set\" type=\"RegisterSetType\"/>
</xs:schema>
")
file(WRITE ${WORK}/register_set.xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<register_set name=\"PMC_MMIO\" valid=\"1\">
  <register name=\"PMC_CFG\" offset=\"0x18\"><field name=\"EN_DBG_MSG\" lsb=\"20\"/></register>
  <register name=\"PMC_SOFT_STRAP\" offset=\"0x40\" rmw_mask=\"0x2\">
    <field name=\"STH_DBG_MSG_EN\" lsb=\"1\"/>
  </register>
</register_set>
")
validate(${including} ${WORK}/register_set.xml)

# Each identifier stands for the schema file of its own name and no other, which validation
# alone cannot tell where one schema includes another.
if(XMLCATALOG)
  foreach(name trace_sources trace_source register_sets)
    execute_process(COMMAND ${XMLCATALOG} ${copy}/catalog.xml urn:pmc-cfg-api:schemas:${name}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(STRIP "${output}" output)
    if(NOT result EQUAL 0 OR NOT output MATCHES "/${name}\\.xsd$")
      message(FATAL_ERROR "urn:pmc-cfg-api:schemas:${name} resolves through the catalog's "
                          "${ENTRIES} entries to \"${output}\", not to ${name}.xsd:\n${errors}")
    endif()
  endforeach()
endif()
