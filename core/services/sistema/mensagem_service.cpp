// Os avisos do Portal: o pedido com o cursor `desde`, as falhas em frases para o operador e a
// gravação que ignora o que já foi visto.
#include "core/services/sistema/mensagem_service.hpp"

#include <nlohmann/json.hpp>

#include <set>

#include "core/comum/json_limitado.hpp"
#include "core/comum/texto.hpp"
#include "core/services/sistema/http_get.hpp"
#include "core/services/sistema/texto_de_fora.hpp"

namespace quelta::mensagens {

namespace {

constexpr size_t MAXIMO_RESPOSTA = 2 * 1024 * 1024;
const char* const TABELA = "mensagens_recebidas";
const char* const INESPERADA = "O Portal devolveu uma resposta inesperada.";

// A missing configuration row and a blank key both come back as an empty string, which
// buscar_e_gravar reports as not configured.
std::string chave_de_acesso(database::Sessao& s) {
  auto cfg = s.consulta("configuracoes_sincronizacao").ordenar("id").limite(1).primeiro();
  return cfg ? texto::aparar(cfg->texto("chave_mensagens")) : std::string();
}

std::string cnpj_da_empresa(database::Sessao& s) {
  auto e = s.consulta("empresas").ordenar("id").limite(1).primeiro();
  return e ? texto::apenas_digitos(e->texto("cnpj")) : std::string();
}

// O texto que o Portal manda em {"erro": ...} numa recusa, ou vazio.
std::string erro_do_portal(const std::string& corpo) {
  // A refusal may carry a body that is not JSON, such as an HTML page. The error is swallowed so
  // that the caller falls back to the phrase with the HTTP code.
  try {
    Json j = ler_json_limitado(corpo);
    if (j.is_object() && j.contains("erro")) return texto::cortar(sistema::texto_de_fora(j["erro"]), 300);
  } catch (const JsonRecusadoError&) {
  }
  return {};
}

// situacao is checked first because codigo and corpo only mean something after a response; without
// that order a lost connection would be reported as "HTTP 0".
Json corpo_da_resposta(const http::Resposta& r) {
  if (r.situacao == http::Situacao::GrandeDemais)
    throw MensagemPortalError("O Portal devolveu uma resposta grande demais.");
  if (r.situacao == http::Situacao::SemConexao)
    throw MensagemPortalError("Não foi possível falar com o Portal agora — verifique a conexão.");
  if (r.codigo < 200 || r.codigo >= 300) {
    std::string erro = erro_do_portal(r.corpo);
    if (erro.empty()) erro = "O Portal recusou a busca (HTTP " + std::to_string(r.codigo) + ").";
    throw MensagemPortalError(erro);
  }
  Json j;
  try {
    j = ler_json_limitado(r.corpo);
  } catch (const JsonRecusadoError&) {
    throw MensagemPortalError(INESPERADA);
  }
  if (!j.is_object()) throw MensagemPortalError(INESPERADA);
  // An absent or null list means there are no notices; any other type that is not an array is an
  // error.
  if (!j.contains("mensagens") || j["mensagens"].is_null()) return Json::array();
  if (!j["mensagens"].is_array()) throw MensagemPortalError(INESPERADA);
  return j["mensagens"];
}

// Um aviso sem id inteiro, título, texto ou data válida é pulado: gravá-lo pela metade mostraria
// um aviso vazio ou sem data ao operador.
struct Aviso {
  int64_t portal_id;
  std::string titulo, corpo, tipo;
  Instante criado_em;
};
// Returns nullopt instead of throwing for a malformed item, so one bad notice does not lose the
// rest of the batch.
std::optional<Aviso> ler_aviso(const Json& m) {
  if (!m.is_object()) return std::nullopt;
  auto id = m.find("id");
  // The type is tested before get, so "12" in quotes or 12.0 is skipped rather than converted.
  if (id == m.end() || !id->is_number_integer() || id->get<int64_t>() <= 0) return std::nullopt;
  auto quando = m.find("criado_em");
  if (quando == m.end() || !quando->is_string()) return std::nullopt;
  auto instante = Instante::tentar_iso(quando->get<std::string>());
  if (!instante) return std::nullopt;
  Aviso a{id->get<int64_t>(), sistema::texto_de_fora(m.value("titulo", Json()), TABELA, "titulo"),
          sistema::texto_de_fora(m.value("corpo", Json()), TABELA, "corpo", true),
          sistema::texto_de_fora(m.value("tipo", Json()), TABELA, "tipo"), instante->com_zona(true)};
  // Checked after texto_de_fora, so a title or body left empty by that step is refused as well.
  if (a.titulo.empty() || a.corpo.empty()) return std::nullopt;
  if (a.tipo.empty()) a.tipo = "Informativo";
  return a;
}

}  // namespace

std::string url_portal() { return http::endereco_base("QUELTA_PORTAL_URL", "https://portal.quelta.com.br"); }

std::vector<database::Registro> buscar_e_gravar(database::Sessao& s, std::optional<std::string> url_base,
                                                long segundos) {
  const std::string cnpj = cnpj_da_empresa(s);
  if (cnpj.empty())
    throw MensagemPortalError("Informe o CNPJ da empresa nas configurações para receber as mensagens do Portal.");
  const std::string chave = chave_de_acesso(s);
  if (chave.empty())
    throw MensagemPortalError(
        "Informe a chave das mensagens do Portal nas configurações (Sincronização) para recebê-las.");
  // Both paths drop the final "/", since the route appended below begins with one.
  const std::string base = url_base ? http::sem_barra_final(*url_base) : url_portal();

  std::string url = base + "/api/mensagens?cnpj=" + http::codificar(cnpj) + "&chave=" + http::codificar(chave);
  // The cursor is the newest Portal date already stored, not the time of the last search. With an
  // empty table `desde` is left out of the request.
  auto ultima = s.consulta(TABELA).ordenar("criado_em_portal", true).limite(1).primeiro();
  if (ultima) {
    // Encoding is required here: a "+" in the ISO text would be read as a space in the query.
    if (auto q = ultima->instante("criado_em_portal")) url += "&desde=" + http::codificar(q->com_zona(true).iso());
  }
  // The request finishes before iniciar_escrita, so the write transaction is not held while the
  // network answers, and a Portal failure leaves nothing to undo.
  const Json lista = corpo_da_resposta(
      http::get(url, {"Accept: application/json", "User-Agent: QueltaVevazo/1.0"}, segundos, MAXIMO_RESPOSTA));

  std::vector<database::Registro> novas;
  s.iniciar_escrita();
  try {
    // Dentro da transação de escrita: dois buscadores ao mesmo tempo não gravam o mesmo aviso.
    std::set<int64_t> vistos;
    for (const Json& m : lista) {
      auto a = ler_aviso(m);
      // For ids 5, 5, 7 in one response, the second 5 stops here, without relying on the query
      // below to see rows not yet flushed.
      if (!a || !vistos.insert(a->portal_id).second) continue;
      // The date cursor alone does not guarantee uniqueness; a notice sent again is recognised by
      // its portal_id.
      if (s.consulta(TABELA).onde("portal_id", "=", Valor(a->portal_id)).existe()) continue;
      // `lida` is not set here, yet listar_nao_lidas filters on false, so a new row depends on the
      // value the table gives it.
      database::Registro r = s.novo(TABELA);
      r.definir("portal_id", Valor(a->portal_id));
      r.definir("titulo", Valor(a->titulo));
      r.definir("corpo", Valor(a->corpo));
      r.definir("tipo", Valor(a->tipo));
      r.definir("criado_em_portal", Valor(a->criado_em));
      novas.push_back(r);
    }
    // With nothing new, the rollback just closes the transaction opened above.
    if (novas.empty()) {
      s.rollback();
    } else {
      s.flush();
      s.commit();
    }
  } catch (...) {
    s.rollback();
    throw;
  }
  return novas;
}

Json listar_nao_lidas(database::Sessao& s) {
  Json r = Json::array();
  for (const database::Registro& m : s.consulta(TABELA)
                                         .onde("lida", "=", Valor(false))
                                         .ordenar("criado_em_portal", true)
                                         .todos()) {
    // A stored row without a readable date is still listed, with criado_em as an empty string.
    auto q = m.instante("criado_em_portal");
    r.push_back({{"id", m.inteiro("id")},
                 {"titulo", m.texto("titulo")},
                 {"corpo", m.texto("corpo")},
                 {"tipo", m.texto("tipo")},
                 {"criado_em", q ? q->com_zona(true).iso() : std::string()}});
  }
  return r;
}

// The row is kept and only flagged, so its portal_id still keeps the same notice from being stored
// again. Marking it twice does no harm.
void marcar_lida(database::Sessao& s, int64_t mensagem_id) {
  s.iniciar_escrita();
  auto m = s.obter(TABELA, mensagem_id);
  if (!m) {
    // The write transaction is already open, so it must be closed before the exception leaves.
    s.rollback();
    throw MensagemPortalError("Mensagem não encontrada.");
  }
  m->definir("lida", Valor(true));
  s.commit();
}

}  // namespace quelta::mensagens
