# Writes INPUT as the text of `host::contract_document()` into OUTPUT.
file(READ ${INPUT} text)
file(WRITE ${OUTPUT} "#include \"host_contract.hpp\"\n\nnamespace host {\n\nstd::string_view contract_document() {\n  return R\"__contract__(${text})__contract__\";\n}\n\n} // namespace host\n")
