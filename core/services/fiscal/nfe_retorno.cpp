// Interpretação das respostas da NF-e e a leitura do XML de retorno (ver nfe_retorno.hpp).
#include "core/services/fiscal/nfe_retorno.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/comum/texto.hpp"
#include "core/services/fiscal/resposta_fiscal.hpp"

namespace quelta::fiscal::nfe {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The code may arrive as a JSON number or as text, as happens with fields read from the XML on
// disk; other types count as no code.
std::optional<int64_t> inteiro(const ordered_json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_integer() || v->is_number_unsigned()) return v->get<int64_t>();
  if (!v->is_string()) return std::nullopt;
  std::string t = texto::aparar(v->get<std::string>());
  // Digits only, so a sign or a decimal point is refused, and at most 18 of them, which always fit
  // in 64 bits and keep stoll from throwing.
  if (t.empty() || t.size() > 18 || texto::apenas_digitos(t) != t) return std::nullopt;
  return std::stoll(t);
}

// Names match regardless of case, and a key whose value is null counts as absent.
bool tem_chave(const ordered_json& mapa, std::initializer_list<std::string_view> nomes) {
  if (!mapa.is_object()) return false;
  for (auto it = mapa.begin(); it != mapa.end(); ++it) {
    for (std::string_view n : nomes)
      if (texto::minusculas(it.key()) == texto::minusculas(n) && !it->is_null()) return true;
  }
  return false;
}

// O primeiro mapa (em profundidade, na ordem da resposta) que traz código e chave juntos: o
// protocolo da nota. O mapa de fora, quando só tem o código, é o do lote (103, 104, 105 ...).
const ordered_json* protocolo_da_nota(const ordered_json& r) {
  if (r.is_object()) {
    // The map itself is tested before its children, so an outer map that already has both keys
    // wins. The returned pointer refers to a place inside the response and is valid only while the
    // response lives.
    if (tem_chave(r, {"cStat", "codigo"}) && tem_chave(r, {"chNFe", "chave"})) return &r;
    for (const auto& v : r)
      if (const ordered_json* p = protocolo_da_nota(v)) return p;
  } else if (r.is_array()) {
    for (const auto& v : r)
      if (const ordered_json* p = protocolo_da_nota(v)) return p;
  }
  return nullptr;
}

// A primeira ocorrência de <nome>texto sem "<"</nome>, aparada; vazia quando não há.
std::string elemento(const std::string& xml, const std::string& nome) {
  std::string abre = "<" + nome + ">", fecha = "</" + nome + ">";
  for (size_t i = xml.find(abre); i != std::string::npos; i = xml.find(abre, i + 1)) {
    size_t ini = i + abre.size();
    size_t fim = xml.find('<', ini);
    // The next tag has to be the matching closing one; an element that holds other elements is
    // passed over and the search goes on to the next occurrence of the name.
    if (fim != std::string::npos && xml.compare(fim, fecha.size(), fecha) == 0) return texto::aparar(xml.substr(ini, fim - ini));
  }
  return {};
}

// The file clock may have its own epoch, so the time is converted to the system clock before being
// compared with an Instante in microseconds.
int64_t micros_de(const fs::file_time_type& t) {
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::microseconds>(sys.time_since_epoch()).count();
}

}  // namespace

std::string situacao_do_codigo(std::optional<int64_t> codigo) {
  if (!codigo) return "Desconhecido";
  switch (*codigo) {
    case 107: case 108: case 109: return "Servico";
    case 100: case 150: return "Autorizada";
    case 101: case 135: case 155: return "Cancelada";
    case 110: case 301: case 302: case 303: return "Denegada";
    // Any other code lands here, 0 included; "Desconhecido" is reserved for a response without an
    // integer code.
    default: return "Rejeitada";
  }
}

json interpretar_retorno(const ordered_json& resposta) {
  const ordered_json* nota = protocolo_da_nota(resposta);
  // Status, reason, key and protocol come from the note's map when there is one, while the receipt
  // is searched in the whole response because it may sit at the batch level.
  const ordered_json& base = nota ? *nota : resposta;
  std::optional<int64_t> codigo = inteiro(buscar_chave(base, {"cStat", "codigo"}));
  json r = {{"situacao", situacao_do_codigo(codigo)},
            {"motivo", texto_de(base, {"xMotivo", "motivo"})},
            {"chave", texto_de(base, {"chNFe", "chave"})},
            {"protocolo", texto_de(base, {"nProt", "protocolo"})},
            {"recibo", texto_de(resposta, {"nRec", "recibo"})},
            {"data_autorizacao", texto_de(base, {"dhRecbto", "dataAutorizacao"})},
            {"bruto", bruto(resposta)}};
  // The key is left out when there is no code, and completar_pelo_disco relies on that absence to
  // decide whether to look on disk.
  if (codigo) r["codigo"] = *codigo;
  // Only needed when the search was narrowed to the note's map; otherwise the whole response has
  // already been searched.
  if (nota && r["data_autorizacao"] == "") r["data_autorizacao"] = texto_de(resposta, {"dhRecbto", "dataAutorizacao"});
  return r;
}

std::optional<RespostaDoDisco> resposta_do_disco(const fs::path& pasta, const Instante& desde,
                                                 const std::optional<std::string>& chave) {
  std::error_code e;
  // Sem a chave da nota não há como saber de quem é o retorno: nenhum arquivo vale.
  if (pasta.empty() || !fs::is_directory(pasta, e) || (chave && chave->empty())) return std::nullopt;
  std::vector<std::pair<int64_t, fs::path>> arquivos;
  // An error while walking ends the loop and keeps the files gathered so far; the separate e2
  // makes a problem with one entry skip just that entry.
  for (auto it = fs::recursive_directory_iterator(pasta, fs::directory_options::skip_permission_denied, e);
       !e && it != fs::recursive_directory_iterator(); it.increment(e)) {
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    std::string nome = texto::minusculas(it->path().filename().string());
    if (nome.size() < 4 || nome.compare(nome.size() - 4, 4, ".xml") != 0 || nome.find("-ped-") != std::string::npos) continue;
    auto quando = it->last_write_time(e2);
    if (e2 || micros_de(quando) < desde.micros()) continue;
    arquivos.emplace_back(micros_de(quando), it->path());
  }
  // Newest first, so the first file accepted below is the most recent one; equal times keep the
  // order of the walk.
  std::stable_sort(arquivos.begin(), arquivos.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [_, caminho] : arquivos) {
    std::ifstream in(caminho, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    // A file that could not be opened becomes empty text, has no cStat and is skipped like any
    // other unsuitable file.
    std::string xml = in ? utf8_reparado(o.str()) : std::string();
    std::map<std::string, std::string> campos;
    for (const char* nome : {"cStat", "xMotivo", "chNFe", "nProt", "nRec", "dhRecbto"})
      if (std::string v = elemento(xml, nome); !v.empty()) campos[nome] = v;
    if (!campos.count("cStat")) continue;
    // O retorno de outra nota (outra estação emitindo ao mesmo tempo) não é a resposta desta.
    std::string do_arquivo = campos.count("chNFe") ? campos["chNFe"] : std::string();
    // With a key, a file without chNFe is refused too, since empty text differs from the key;
    // without one, any file that names a note is refused.
    if (chave ? do_arquivo != *chave : !do_arquivo.empty()) continue;
    return RespostaDoDisco{caminho, std::move(campos)};
  }
  return std::nullopt;
}

json completar_pelo_disco(json resultado, const fs::path& pasta, const Instante& desde,
                          const std::optional<std::string>& chave) {
  // A code of 0 is treated like a missing one: both send the search to the disk.
  if ((resultado.contains("codigo") && resultado["codigo"] != 0) || pasta.empty()) return resultado;
  auto lido = resposta_do_disco(pasta, desde, chave);
  if (!lido) return resultado;
  ordered_json campos = ordered_json::object();
  for (const auto& [k, v] : lido->campos) campos[k] = v;
  // The fields form a flat map that goes through the same interpretation as a direct response, so
  // the situation follows the same table and the textual cStat becomes an integer.
  json r = interpretar_retorno(campos);
  r["lido_do_xml"] = lido->arquivo.string();
  return r;
}

}  // namespace quelta::fiscal::nfe
