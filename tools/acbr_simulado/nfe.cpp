// Módulo NF-e/NFC-e simulado. Uma nota bem formada é autorizada com a chave de acesso montada
// pela regra publicada (cUF, AAMM, CNPJ, modelo, série, número, tipo de emissão, código
// numérico e o dígito módulo 11); as recusas saem de regras fixas (CNPJ do emitente inválido,
// duplicidade, CPF do destinatário inválido) ou do cenário. Cada autorização deixa o XML da nota
// e o XML de retorno na pasta PathSalvar, onde consulta, cancelamento e a leitura do disco os
// encontram.
#include <filesystem>

#include "tools/acbr_simulado/nucleo.hpp"
#include "tools/acbr_simulado/comum.inc"

namespace fs = std::filesystem;
using acbr_simulado::Sessao;
using nlohmann::ordered_json;

namespace {

// Pairs each state abbreviation with the two digits that open an access key. codigo_uf looks
// entries up by abbreviation, so their order has no meaning.
const char* const UFS[][2] = {
    {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
    {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
    {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
    {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"}};

// Scans UFS ignoring case, so "sp" and "SP" both give "35". An unknown or empty abbreviation gives
// an empty string, which zeros turns into "00" when chave_de builds a key.
std::string codigo_uf(const std::string& uf) {
  for (const auto& par : UFS)
    if (acbr_simulado::minusculas(uf) == acbr_simulado::minusculas(par[0])) return par[1];
  return "";
}

// Fits a number into a field of exactly n digits: "7" with n = 3 becomes "007", "1234" becomes
// "234" because the rightmost digits are kept, and empty text becomes all zeros. The access key is
// read by position, so a field of any other width would shift everything after it.
std::string zeros(const std::string& s, size_t n) {
  std::string d = acbr_simulado::digitos(s);
  if (d.size() > n) return d.substr(d.size() - n);
  return std::string(n - d.size(), '0') + d;
}

// Any configured value other than "0", a missing one included, is answered as "2".
std::string ambiente(const Sessao& s) {
  // Na configuração: 0 produção, 1 homologação; na resposta, como a SEFAZ: 1 e 2.
  return s.valor("NFe", "Ambiente") == "0" ? "1" : "2";
}

std::string campo(const acbr_simulado::Ini& nota, const char* secao, const char* chave) {
  return acbr_simulado::valor_ini(nota, secao, chave);
}

// Joins fixed-width fields into 43 digits (2+4+14+2+3+9+1+8) and appends the check digit, 44 in
// all. Other methods cut the key by offset: the CNPJ starts at 6, the note number at 25 and the
// numeric code at 35. Changing a width or the order here means changing protocolo_de and Cancelar
// too.
std::string chave_de(const acbr_simulado::Ini& nota) {
  std::string cmun = acbr_simulado::digitos(campo(nota, "Identificacao", "cMunFG"));
  // The first two digits of the municipality code are the state code, so 3550308 gives "35". The
  // issuer's UF is consulted only when that code has fewer than two digits.
  std::string uf = cmun.size() >= 2 ? cmun.substr(0, 2) : codigo_uf(campo(nota, "Emitente", "UF"));
  std::string dh = campo(nota, "Identificacao", "dhEmi");  // dd/mm/aaaa hh:mm:ss
  // Year and month are cut by position: "05/03/2026 10:00:00" gives "26" + "03" = "2603". A date
  // shorter than ten characters gives "0000".
  std::string aamm = dh.size() >= 10 ? dh.substr(8, 2) + dh.substr(3, 2) : "0000";
  std::string tp = campo(nota, "Identificacao", "tpEmis");
  // An 11-digit CPF in CNPJCPF is padded on the left to fill the 14 places, and an empty tpEmis
  // counts as 1.
  std::string base = zeros(uf, 2) + zeros(aamm, 4) + zeros(campo(nota, "Emitente", "CNPJCPF"), 14) +
                     zeros(campo(nota, "Identificacao", "mod"), 2) +
                     zeros(campo(nota, "Identificacao", "serie"), 3) +
                     zeros(campo(nota, "Identificacao", "nNF"), 9) + zeros(tp.empty() ? "1" : tp, 1) +
                     zeros(campo(nota, "Identificacao", "cNF"), 8);
  return base + std::to_string(acbr_simulado::dv_modulo11(base));
}

// The length is tested first, which keeps the substr and the index 43 within the text. The last
// character must then equal the check digit recomputed from the first 43.
bool chave_valida(const std::string& chave) {
  return chave.size() == 44 && acbr_simulado::digitos(chave).size() == 44 &&
         acbr_simulado::dv_modulo11(chave.substr(0, 43)) == chave[43] - '0';
}

// Needs a full key, since substr throws when its start lies beyond the end; callers pass one built
// by chave_de or accepted by chave_valida. The type, "1" for an authorisation and "2" for a
// cancellation, keeps the two protocols of one note apart. The result has 15 characters:
// 1+2+2+9+1.
std::string protocolo_de(const std::string& chave, const char* tipo) {
  // Determinístico: o mesmo documento tem sempre o mesmo protocolo.
  return std::string(tipo) + chave.substr(0, 2) + chave.substr(2, 2) + chave.substr(25, 9) + chave.substr(35, 1);
}

// Writes only the members that hold strings; numbers are skipped. That is why callers replace the
// numeric cStat with text in a copy before calling.
std::string xml_retorno(const ordered_json& r) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retorno>";
  for (const auto& [k, v] : r.items())
    if (v.is_string()) x += "<" + k + ">" + v.get<std::string>() + "</" + k + ">";
  return x + "</retorno>";
}

// Creates the folder on each call and ignores a failure to do so. An empty result means that no
// folder is configured, and each caller decides what to do then.
std::string pasta(const Sessao& s) {
  std::string p = s.pasta_salvar("NFe");
  if (!p.empty()) {
    std::error_code e;
    fs::create_directories(p, e);
  }
  return p;
}

// A pasta guarda o estado da "SEFAZ" simulada: a nota autorizada e o evento de cancelamento.
std::string arquivo(const Sessao& s, const std::string& chave, const char* sufixo) {
  // With no folder configured the state goes to the current directory, so duplicates and
  // cancellations are still detected there.
  std::string p = pasta(s);
  return (fs::path(p.empty() ? "." : p) / (chave + sufixo)).string();
}

// The error_code overload makes a path that can't be examined count as absent instead of throwing
// out of an exported function.
bool existe(const std::string& caminho) {
  std::error_code e;
  return fs::exists(caminho, e);
}

// A "1" in either section turns the copies on. Without a configured folder nothing is written, and
// the result of the write does not affect the operation.
void salvar_ws(const Sessao& s, const std::string& nome, const std::string& conteudo) {
  if (s.valor("DFe", "SalvarWS") != "1" && s.valor("NFe", "SalvarWS") != "1") return;
  std::string p = pasta(s);
  if (!p.empty()) acbr_simulado::gravar_arquivo((fs::path(p) / nome).string(), conteudo);
}

// Returns the message for the first missing field, in table order, or an empty string when the
// note is complete. Values with only blanks count as missing. Only the first product is checked.
std::string falta_na_nota(const acbr_simulado::Ini& nota) {
  const char* obrigatorios[][2] = {{"Identificacao", "mod"},   {"Identificacao", "serie"},
                                   {"Identificacao", "nNF"},   {"Identificacao", "dhEmi"},
                                   {"Identificacao", "cMunFG"}, {"Emitente", "CNPJCPF"},
                                   {"Emitente", "xNome"},      {"Emitente", "UF"},
                                   {"Produto001", "cProd"},    {"Total", "vNF"}};
  for (const auto& o : obrigatorios)
    if (acbr_simulado::aparar(campo(nota, o[0], o[1])).empty())
      return std::string("Falha na validação dos dados da nota: ") + o[0] + "." + o[1] +
             " não informado.";
  return {};
}

}  // namespace

QS_EXPORTA(StatusServico)(void* handle, char* buffer, int* tamanho) {
  QS_INICIO(StatusServico);
  ordered_json r = {{"Status",
                     {{"tpAmb", ambiente(*s)},
                      {"verAplic", "SIMULADO-1.0"},
                      {"cStat", 107},
                      {"xMotivo", "Serviço em Operação"},
                      {"cUF", codigo_uf(s->valor("DFe", "UF"))},
                      {"dhRecbto", acbr_simulado::agora_iso()},
                      {"tMed", 1}}}};
  int rc = acbr_simulado::responder_json(*s, QS_NOME(StatusServico), r, buffer, tamanho);
  // The reply keeps cStat as a number, while xml_retorno would drop it, so the saved copy carries
  // it as text. tMed stays numeric and is therefore left out of the file.
  ordered_json corpo = r["Status"];
  corpo["cStat"] = "107";
  salvar_ws(*s, "status-sta.xml", xml_retorno(corpo));
  return rc;
}

// CarregarINI appends and Enviar takes the first note, so without this call between notes the
// earlier one would be sent again. Dropping the loaded XML matters too, because ImprimirPDF
// prefers it to the list.
QS_EXPORTA(LimparLista)(void* handle) {
  QS_INICIO(LimparLista);
  s->documentos.clear();
  s->assinado = false;
  s->xml_carregado.clear();
  return 0;
}

QS_EXPORTA(CarregarINI)(void* handle, const char* ini) {
  QS_INICIO(CarregarINI, texto_ou_vazio(ini));
  acbr_simulado::Ini nota = acbr_simulado::ler_ini(texto_ou_vazio(ini));
  if (!nota.count("identificacao"))
    return acbr_simulado::falhar(*s, -1, "INI da NF-e inválido: seção [Identificacao] ausente.");
  // The signed flag covers the whole list, so adding a note withdraws it and Assinar has to run
  // again before Enviar.
  s->documentos.push_back(std::move(nota));
  s->assinado = false;
  return 0;
}

// Produces no signature: it requires a loaded note and a certificate obtained for the session,
// then sets the flag that Enviar demands.
QS_EXPORTA(Assinar)(void* handle) {
  QS_INICIO(Assinar);
  if (s->documentos.empty()) return acbr_simulado::falhar(*s, -1, "Nenhuma NF-e carregada.");
  acbr_simulado::DadosCertificado d;
  std::string erro;
  if (!acbr_simulado::certificado_da_sessao(*s, d, erro)) return acbr_simulado::falhar(*s, -1, erro);
  s->assinado = true;
  return 0;
}

// Stops at the first incomplete note. It changes no state, and Enviar does not depend on it having
// run.
QS_EXPORTA(Validar)(void* handle) {
  QS_INICIO(Validar);
  if (s->documentos.empty()) return acbr_simulado::falhar(*s, -1, "Nenhuma NF-e carregada.");
  for (const auto& nota : s->documentos)
    if (std::string falta = falta_na_nota(nota); !falta.empty()) return acbr_simulado::falhar(*s, -1, falta);
  return 0;
}

// Missing preconditions fail with -1, whereas a rejected note is a normal reply whose outcome is
// in cStat. Only the first note of the list is processed.
QS_EXPORTA(Enviar)(void* handle, int lote, bool imprimir, bool sincrono, bool zipado, char* buffer,
                   int* tamanho) {
  QS_INICIO(Enviar, std::to_string(lote), imprimir ? "1" : "0",
                                          sincrono ? "1" : "0", zipado ? "1" : "0");
  if (s->documentos.empty()) return acbr_simulado::falhar(*s, -1, "Nenhuma NF-e carregada.");
  if (!s->assinado) return acbr_simulado::falhar(*s, -1, "NF-e não assinada.");
  const acbr_simulado::Ini& nota = s->documentos.front();
  std::string chave = chave_de(nota);
  std::string cpf_dest = acbr_simulado::digitos(campo(nota, "Destinatario", "CPF"));
  int cstat = 100;
  std::string motivo = "Autorizado o uso da NF-e";
  // The first rule that matches decides, and the CPF is tested only if given. Sending the same
  // note again after an authorisation finds its file and gives 204.
  if (!acbr_simulado::cnpj_valido(acbr_simulado::digitos(campo(nota, "Emitente", "CNPJCPF")))) {
    cstat = 207;
    motivo = "Rejeição: CNPJ do emitente inválido";
  } else if (!cpf_dest.empty() && !acbr_simulado::cpf_valido(cpf_dest)) {
    cstat = 237;
    motivo = "Rejeição: CPF do destinatário inválido";
  } else if (existe(arquivo(*s, chave, "-nfe.xml"))) {
    cstat = 204;
    motivo = "Rejeição: Duplicidade de NF-e";
  }
  // The scenario is applied after the rules and so overrides them: cstat 150 authorises even a
  // duplicate. The two values are independent, so a cstat alone keeps the reason chosen above.
  auto c = acbr_simulado::cenario(QS_NOME(Enviar));
  if (c.count("cstat")) cstat = std::atoi(c["cstat"].c_str());
  if (c.count("xmotivo")) motivo = c["xmotivo"];
  // State, a "0" and the batch number in 12 digits: state 35 and batch 1 give "350000000000001".
  std::string recibo = zeros(chave.substr(0, 2), 2) + "0" + zeros(std::to_string(lote), 12);
  std::string agora = acbr_simulado::agora_iso();
  ordered_json r = {{"Envio",
                     {{"tpAmb", ambiente(*s)},
                      {"cStat", cstat},
                      {"xMotivo", motivo},
                      {"nRec", recibo},
                      {"dhRecbto", agora},
                      {"chNFe", chave}}}};
  // Only these two codes yield a protocol, a stored note and a PDF.
  bool autorizada = cstat == 100 || cstat == 150;
  if (autorizada) r["Envio"]["nProt"] = protocolo_de(chave, "1");
  ordered_json retorno = r["Envio"];
  retorno["cStat"] = std::to_string(cstat);
  if (autorizada) {
    // This file is what later makes Enviar report a duplicate and lets Consultar, Cancelar and
    // CarregarXML find the note. ImprimirPDF takes the key from its chNFe tag, so the tag must
    // stay.
    acbr_simulado::gravar_arquivo(arquivo(*s, chave, "-nfe.xml"),
                                  "<nfeProc><chNFe>" + chave + "</chNFe><nProt>" +
                                      retorno["nProt"].get<std::string>() + "</nProt></nfeProc>");
  }
  salvar_ws(*s, std::to_string(lote) + "-ped-rec.xml", "<enviNFe><idLote>" + std::to_string(lote) + "</idLote></enviNFe>");
  salvar_ws(*s, std::to_string(lote) + "-pro-rec.xml", xml_retorno(retorno));
  if (imprimir && autorizada) {
    std::string pdf = s->valor("DANFE", "PathPDF");
    if (!pdf.empty())
      acbr_simulado::gravar_arquivo((fs::path(pdf) / (chave + "-nfe.pdf")).string(),
                                    acbr_simulado::pdf_simples({"DANFE (simulado)", "Chave " + chave}));
  }
  if (c.count("lote") && c["lote"] == "1") {
    // Como a SEFAZ responde ao lote: o código do lote (104) na frente e o protocolo da nota
    // (com o código dela) dentro, numa entrada própria.
    ordered_json protocolo = {{"chNFe", chave}, {"cStat", cstat}, {"xMotivo", motivo}, {"dhRecbto", agora}};
    if (autorizada) protocolo["nProt"] = retorno["nProt"];
    // Only the reply changes shape in this mode: the files saved above already hold the note's own
    // code, not 104.
    ordered_json lote_r = {{"Envio",
                            {{"tpAmb", ambiente(*s)},
                             {"cStat", 104},
                             {"xMotivo", "Lote processado"},
                             {"nRec", recibo},
                             {"dhRecbto", agora},
                             {"NFe" + chave, protocolo}}}};
    return acbr_simulado::responder(*s, lote_r.dump(), buffer, tamanho);
  }
  return acbr_simulado::responder_json(*s, QS_NOME(Enviar), r, buffer, tamanho);
}

QS_EXPORTA(Consultar)(void* handle, const char* chave_ou_xml, bool extrair, char* buffer, int* tamanho) {
  QS_INICIO(Consultar, texto_ou_vazio(chave_ou_xml), extrair ? "1" : "0");
  std::string chave = acbr_simulado::aparar(texto_ou_vazio(chave_ou_xml));
  ordered_json r = {{"Consulta", {{"tpAmb", ambiente(*s)}, {"chNFe", chave}}}};
  auto& c = r["Consulta"];
  // The key is checked before it becomes part of a file name and before protocolo_de cuts it by
  // position. Empty text or a file path therefore ends here with 236.
  if (!chave_valida(chave)) {
    c["cStat"] = 236;
    c["xMotivo"] = "Rejeição: Chave de Acesso com dígito verificador inválido";
  } else if (existe(arquivo(*s, chave, "-can.xml"))) {
    // Tested before the note's own file because Cancelar leaves that file in place; in the
    // opposite order a cancelled note would still answer 100. The protocol returned is that of the
    // authorisation, type "1".
    c["cStat"] = 101;
    c["xMotivo"] = "Cancelamento de NF-e homologado";
    c["nProt"] = protocolo_de(chave, "1");
  } else if (existe(arquivo(*s, chave, "-nfe.xml"))) {
    c["cStat"] = 100;
    c["xMotivo"] = "Autorizado o uso da NF-e";
    c["nProt"] = protocolo_de(chave, "1");
  } else {
    c["cStat"] = 217;
    c["xMotivo"] = "Rejeição: NF-e não consta na base de dados da SEFAZ";
  }
  return acbr_simulado::responder_json(*s, QS_NOME(Consultar), r, buffer, tamanho);
}

QS_EXPORTA(Cancelar)(void* handle, const char* chave_nfe, const char* justificativa, const char* cnpj,
                     int lote, char* buffer, int* tamanho) {
  QS_INICIO(Cancelar, texto_ou_vazio(chave_nfe), texto_ou_vazio(justificativa),
                                            texto_ou_vazio(cnpj), std::to_string(lote));
  std::string chave = acbr_simulado::aparar(texto_ou_vazio(chave_nfe));
  ordered_json r = {{"Cancelamento", {{"tpAmb", ambiente(*s)}, {"chNFe", chave}}}};
  auto& c = r["Cancelamento"];
  // The checks run from the request to the stored state, and the first failure decides: a wrong
  // CNPJ gives 489 even when the note is already cancelled.
  if (acbr_simulado::aparar(texto_ou_vazio(justificativa)).size() < 15) {
    c["cStat"] = 216;
    c["xMotivo"] = "Rejeição: Justificativa do cancelamento com menos de 15 caracteres";
  } else if (!chave_valida(chave) || !existe(arquivo(*s, chave, "-nfe.xml"))) {
    c["cStat"] = 217;
    c["xMotivo"] = "Rejeição: NF-e não consta na base de dados da SEFAZ";
  } else if (chave.substr(6, 14) != acbr_simulado::digitos(texto_ou_vazio(cnpj))) {
    // Positions 6 to 19 of the key hold the issuer's CNPJ, and chave_valida has already ensured
    // that they exist. Punctuation in the argument does not matter, as only its digits are
    // compared.
    c["cStat"] = 489;
    c["xMotivo"] = "Rejeição: CNPJ do autor do evento difere do emitente da NF-e";
  } else if (existe(arquivo(*s, chave, "-can.xml"))) {
    c["cStat"] = 573;
    c["xMotivo"] = "Rejeição: Duplicidade de evento";
  } else {
    c["cStat"] = 135;
    c["xMotivo"] = "Evento registrado e vinculado a NF-e";
    c["nProt"] = protocolo_de(chave, "2");
    // Marks the note as cancelled without touching its "-nfe.xml": from here on Consultar answers
    // 101 and another Cancelar 573.
    acbr_simulado::gravar_arquivo(arquivo(*s, chave, "-can.xml"), "<procEventoNFe><chNFe>" + chave + "</chNFe></procEventoNFe>");
  }
  return acbr_simulado::responder_json(*s, QS_NOME(Cancelar), r, buffer, tamanho);
}

QS_EXPORTA(CarregarXML)(void* handle, const char* chave_ou_xml) {
  QS_INICIO(CarregarXML, texto_ou_vazio(chave_ou_xml));
  std::string alvo = acbr_simulado::aparar(texto_ou_vazio(chave_ou_xml));
  // A valid key selects the note stored by Enviar; any other text is taken as a file path.
  std::string caminho = chave_valida(alvo) ? arquivo(*s, alvo, "-nfe.xml") : alvo;
  bool ok = false;
  std::string xml = acbr_simulado::ler_arquivo(caminho, &ok);
  // An empty file is treated like a missing one, and the XML loaded earlier stays in the session.
  if (!ok || xml.empty()) return acbr_simulado::falhar(*s, -1, "XML não encontrado: " + alvo);
  s->xml_carregado = xml;
  return 0;
}

QS_EXPORTA(ImprimirPDF)(void* handle) {
  QS_INICIO(ImprimirPDF);
  std::string chave;
  if (!s->xml_carregado.empty()) {
    size_t i = s->xml_carregado.find("<chNFe>");
    // The tag has 7 characters, so the 44 digits of the key start at i + 7.
    if (i != std::string::npos) chave = s->xml_carregado.substr(i + 7, 44);
  } else if (!s->documentos.empty()) {
    chave = chave_de(s->documentos.front());
  } else {
    return acbr_simulado::falhar(*s, -1, "Nenhuma NF-e carregada.");
  }
  std::string destino = s->valor("DANFE", "PathPDF");
  // The destination falls back from PathPDF to the folder of the notes and, if that is empty too,
  // to the current directory.
  if (destino.empty()) destino = pasta(*s);
  std::error_code e;
  if (!destino.empty()) fs::create_directories(destino, e);
  std::string caminho = (fs::path(destino.empty() ? "." : destino) / (chave + "-nfe.pdf")).string();
  if (!acbr_simulado::gravar_arquivo(caminho, acbr_simulado::pdf_simples({"DANFE (simulado)", "Chave de acesso " + chave})))
    return acbr_simulado::falhar(*s, -1, "Não foi possível gravar " + caminho);
  // Set only after the write succeeded, so a failure leaves the previous path.
  s->ultimo = caminho;
  return 0;
}

QS_EXPORTA(ObterCertificados)(void* handle, char* buffer, int* tamanho) {
  QS_INICIO(ObterCertificados);
  acbr_simulado::DadosCertificado d;
  std::string erro;
  if (!acbr_simulado::certificado_da_sessao(*s, d, erro)) return acbr_simulado::falhar(*s, -1, erro);
  // Replies with plain text, not JSON: five fields separated by "|", whose order the reader relies
  // on. A CNPJ that could not be extracted leaves its place empty without shifting the others.
  return acbr_simulado::responder(*s, d.serie + "|" + d.titular + "|" + d.cnpj + "|" + d.validade + "|" + d.emissor,
                                  buffer, tamanho);
}
