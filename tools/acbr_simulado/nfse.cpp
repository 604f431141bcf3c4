// Módulo NFS-e simulado. CarregarINI recusa um RPS sem número ou sem CNPJ do prestador (o
// documento inválido); Emitir emite o RPS bem formado, recusa o prestador de CNPJ inválido
// (E160) e o RPS já emitido (E10). Cada nota emitida vira um registro JSON em PathSalvar
// ("rps-<série>-<número>.json"), que as consultas e o cancelamento leem.
#include <filesystem>

#include "tools/acbr_simulado/nucleo.hpp"
#include "tools/acbr_simulado/comum.inc"

namespace fs = std::filesystem;
using acbr_simulado::Sessao;
using nlohmann::ordered_json;

namespace {

// Simulates a service-invoice provider with the disk as its only lasting store. CarregarINI queues
// an RPS in the session, and Emitir turns the first queued one into a JSON record in the folder
// resolved here. The queries and Cancelar then work from those records alone, so they also answer
// for notes issued by another session that uses the same folder. Business refusals travel as an
// "Erro1" object inside a normal reply, while missing input or a certificate problem goes through
// falhar with -1. The session pointer s comes from QS_INICIO, which therefore has to open each
// function here.
std::string pasta(const Sessao& s) {
  std::string p = s.pasta_salvar("NFSe");
  if (p.empty()) p = ".";
  std::error_code e;
  fs::create_directories(p, e);
  return p;
}

// Both parts are reduced to digits, so the file name cannot pick up separators or letters from the
// caller. Series "A1" and number "000123" give "rps-1-000123.json". Leading zeros are kept, so a
// query has to give the number with the same zeros as the emission.
std::string registro_rps(const Sessao& s, const std::string& serie, const std::string& numero) {
  return (fs::path(pasta(s)) / ("rps-" + acbr_simulado::digitos(serie) + "-" + acbr_simulado::digitos(numero) + ".json"))
      .string();
}

// An unreadable file gives null and malformed JSON gives a discarded value, because parse runs
// with exceptions off. Neither is an object, so callers need a single test, is_object(), before
// they use the fields.
nlohmann::json ler_registro(const std::string& caminho) {
  bool ok = false;
  std::string t = acbr_simulado::ler_arquivo(caminho, &ok);
  if (!ok) return nullptr;
  return nlohmann::json::parse(t, nullptr, false);
}

// Procura um registro pelo campo dado (número da nota, protocolo).
std::string achar_registro(const Sessao& s, const char* campo, const std::string& valor) {
  // If the folder cannot be opened, the error code makes the iterator start at its end, and the
  // search simply finds nothing.
  std::error_code e;
  for (const auto& ent : fs::directory_iterator(pasta(s), e)) {
    std::string nome = ent.path().filename().string();
    // PathSalvar may hold other files, such as the nfse.pdf written by ImprimirPDF, so only names
    // that start with "rps-" are parsed.
    if (nome.rfind("rps-", 0) != 0) continue;
    nlohmann::json j = ler_registro(ent.path().string());
    if (j.is_object() && j.value(campo, std::string()) == valor) return ent.path().string();
  }
  return {};
}

// Situacao stays present but empty, so a refusal still carries the key that callers read on
// success.
ordered_json erro(const char* codigo, const std::string& descricao) {
  return {{"Sucesso", false}, {"Situacao", ""}, {"Erro1", {{"Codigo", codigo}, {"Descricao", descricao}}}};
}

// Needs a JSON object, since value() throws on other types. Missing fields become empty strings,
// and a missing "cancelada" counts as not cancelled.
ordered_json dados_da_nota(const nlohmann::json& reg) {
  return {{"Sucesso", true},
          {"Situacao", reg.value("cancelada", false) ? "Cancelada" : "Autorizada"},
          {"NumeroNota", reg.value("numero", std::string())},
          {"CodigoVerificacao", reg.value("codigo_verificacao", std::string())},
          {"Protocolo", reg.value("protocolo", std::string())},
          {"NumeroLote", reg.value("lote", std::string())},
          {"DataEmissao", reg.value("data", std::string())}};
}

}  // namespace

// Empties both things that ImprimirPDF accepts as a loaded document. Call it between two
// emissions: CarregarINI appends at the back while Emitir reads the front, so without it the
// earlier RPS would be sent again and refused with E10.
QS_EXPORTA(LimparLista)(void* handle) {
  QS_INICIO(LimparLista);
  s->documentos.clear();
  s->xml_carregado.clear();
  return 0;
}

QS_EXPORTA(CarregarINI)(void* handle, const char* ini) {
  QS_INICIO(CarregarINI, texto_ou_vazio(ini));
  acbr_simulado::Ini rps = acbr_simulado::ler_ini(texto_ou_vazio(ini));
  // Only presence is checked here. A CNPJ with wrong check digits is accepted at this point and
  // gets its E160 from Emitir.
  const char* obrigatorios[][2] = {{"IdentificacaoRps", "Numero"}, {"Prestador", "CNPJCPF"}};
  for (const auto& o : obrigatorios)
    if (acbr_simulado::aparar(acbr_simulado::valor_ini(rps, o[0], o[1])).empty())
      return acbr_simulado::falhar(*s, -1, std::string("Campo obrigatório ausente: ") + o[0] + "." + o[1]);
  s->documentos.push_back(std::move(rps));
  return 0;
}

QS_EXPORTA(Emitir)(void* handle, const char* lote, int modo, bool imprimir, char* buffer, int* tamanho) {
  QS_INICIO(Emitir, texto_ou_vazio(lote), std::to_string(modo), imprimir ? "1" : "0");
  if (s->documentos.empty()) return acbr_simulado::falhar(*s, -1, "Nenhum RPS carregado.");
  acbr_simulado::DadosCertificado d;
  std::string falha;
  // The opened certificate data is not used further on; this step makes emission depend on a
  // certificate that opens with the session's password. It fails before any record is touched.
  if (!acbr_simulado::certificado_da_sessao(*s, d, falha)) return acbr_simulado::falhar(*s, -1, falha);
  const acbr_simulado::Ini& rps = s->documentos.front();
  std::string numero = acbr_simulado::digitos(acbr_simulado::valor_ini(rps, "IdentificacaoRps", "Numero"));
  std::string serie = acbr_simulado::valor_ini(rps, "IdentificacaoRps", "Serie");
  std::string cnpj = acbr_simulado::digitos(acbr_simulado::valor_ini(rps, "Prestador", "CNPJCPF"));
  std::string caminho = registro_rps(*s, serie, numero);
  ordered_json envio;
  // This test must stay ahead of the record creation, because the substr calls below rely on cnpj
  // having its full 14 digits.
  if (!acbr_simulado::cnpj_valido(cnpj)) {
    envio = erro("E160", "CNPJ do prestador inválido");
  } else if (ler_registro(caminho).is_object()) {
    // Cancelling keeps the record file, so an RPS whose note was cancelled is still refused here.
    envio = erro("E10", "RPS já informado");
  } else {
    // Nine digits keep stoul within range, and the round trip drops leading zeros: "000123"
    // becomes note "123". A number field without digits, such as "abc", passes CarregarINI and
    // becomes note "1", since stoul would throw on an empty string.
    std::string n = std::to_string(std::stoul(numero.empty() ? "1" : numero.substr(0, 9)));
    // The codes are derived from the input, so tests can predict them. CNPJ 11222333000181 with
    // RPS 15 gives "SIM112215" and "PRT000115".
    nlohmann::json reg = {{"numero", n},
                          {"rps", numero},
                          {"serie", serie},
                          {"codigo_verificacao", "SIM" + cnpj.substr(0, 4) + numero},
                          {"protocolo", "PRT" + cnpj.substr(8, 4) + numero},
                          {"lote", texto_ou_vazio(lote)},
                          {"data", acbr_simulado::agora_iso()},
                          {"cancelada", false}};
    acbr_simulado::gravar_arquivo(caminho, reg.dump());
    envio = dados_da_nota(reg);
    // Only the emission reply says "Emitida"; the record stores no status text, and later reads
    // derive it from "cancelada".
    envio["Situacao"] = "Emitida";
  }
  return acbr_simulado::responder_json(*s, QS_NOME(Emitir), ordered_json{{"Envio", envio}}, buffer, tamanho);
}

QS_EXPORTA(ConsultarNFSePorRps)(void* handle, const char* numero, const char* serie, const char* tipo,
                                const char* codigo_verificacao, char* buffer, int* tamanho) {
  QS_INICIO(ConsultarNFSePorRps, texto_ou_vazio(numero), texto_ou_vazio(serie),
                                                       texto_ou_vazio(tipo), texto_ou_vazio(codigo_verificacao));
  // The arguments swap places here: the exported function takes number then series, registro_rps
  // takes series then number. Type and verification code play no part in the lookup.
  nlohmann::json reg = ler_registro(registro_rps(*s, texto_ou_vazio(serie), texto_ou_vazio(numero)));
  ordered_json r = reg.is_object() ? dados_da_nota(reg) : erro("E4", "RPS não encontrado");
  return acbr_simulado::responder_json(*s, QS_NOME(ConsultarNFSePorRps), ordered_json{{"ConsultaNFSe", r}}, buffer,
                                       tamanho);
}

QS_EXPORTA(ConsultarSituacao)(void* handle, const char* protocolo, const char* lote, char* buffer, int* tamanho) {
  QS_INICIO(ConsultarSituacao, texto_ou_vazio(protocolo), texto_ou_vazio(lote));
  std::string caminho = achar_registro(*s, "protocolo", texto_ou_vazio(protocolo));
  ordered_json r = erro("E4", "Protocolo não encontrado");
  if (!caminho.empty()) {
    r = dados_da_nota(ler_registro(caminho));
    // A protocol query reports a live note as "Concluida", while "Cancelada" passes through
    // unchanged.
    if (r["Situacao"] == "Autorizada") r["Situacao"] = "Concluida";
  }
  return acbr_simulado::responder_json(*s, QS_NOME(ConsultarSituacao), ordered_json{{"ConsultaSituacao", r}}, buffer,
                                       tamanho);
}

QS_EXPORTA(Cancelar)(void* handle, const char* ini, char* buffer, int* tamanho) {
  QS_INICIO(Cancelar, texto_ou_vazio(ini));
  acbr_simulado::Ini pedido = acbr_simulado::ler_ini(texto_ou_vazio(ini));
  std::string numero = acbr_simulado::digitos(acbr_simulado::valor_ini(pedido, "NFSeCancelamento", "NumeroNFSe"));
  std::string motivo = acbr_simulado::aparar(acbr_simulado::valor_ini(pedido, "NFSeCancelamento", "MotivoCancelamento"));
  // The number is normalised as in Emitir, so "000123" finds the note stored as "123". The empty
  // case is split off because stoul throws when there are no digits.
  std::string caminho = numero.empty() ? std::string() : achar_registro(*s, "numero", std::to_string(std::stoul(numero.substr(0, 9))));
  ordered_json r;
  // The missing reason is reported first, even when the note does not exist either.
  if (motivo.empty()) {
    r = erro("E40", "Motivo do cancelamento não informado");
  } else if (caminho.empty()) {
    r = erro("E4", "NFS-e não encontrada");
  } else {
    // Safe to read as an object, since achar_registro returns only paths whose content parsed as
    // one.
    nlohmann::json reg = ler_registro(caminho);
    if (reg.value("cancelada", false)) {
      r = erro("E79", "NFS-e já cancelada");
    } else {
      // The flag is changed in the record as read and the whole file is rewritten, which keeps the
      // other fields and makes a second cancellation end in E79.
      reg["cancelada"] = true;
      acbr_simulado::gravar_arquivo(caminho, reg.dump());
      r = dados_da_nota(reg);
    }
  }
  return acbr_simulado::responder_json(*s, QS_NOME(Cancelar), ordered_json{{"Cancelamento", r}}, buffer, tamanho);
}

// The argument is a file path, not XML text. A failed read leaves the previously loaded XML in
// place.
QS_EXPORTA(CarregarXML)(void* handle, const char* xml) {
  QS_INICIO(CarregarXML, texto_ou_vazio(xml));
  bool ok = false;
  std::string conteudo = acbr_simulado::ler_arquivo(texto_ou_vazio(xml), &ok);
  if (!ok) return acbr_simulado::falhar(*s, -1, std::string("XML não encontrado: ") + texto_ou_vazio(xml));
  s->xml_carregado = conteudo;
  return 0;
}

QS_EXPORTA(ImprimirPDF)(void* handle) {
  QS_INICIO(ImprimirPDF);
  if (s->xml_carregado.empty() && s->documentos.empty())
    return acbr_simulado::falhar(*s, -1, "Nenhuma NFS-e carregada.");
  // The name is fixed, so each print replaces the previous PDF in the folder. The path is left in
  // s->ultimo, which is how the caller learns where the file is.
  std::string caminho = (fs::path(pasta(*s)) / "nfse.pdf").string();
  if (!acbr_simulado::gravar_arquivo(caminho, acbr_simulado::pdf_simples({"DANFSe (simulado)"})))
    return acbr_simulado::falhar(*s, -1, "Não foi possível gravar " + caminho);
  s->ultimo = caminho;
  return 0;
}
