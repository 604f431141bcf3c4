// Operações do menu Ajuda: índice e tópicos da base de conhecimento, textos legais e "Sobre".
// Nenhuma pede login: a ajuda serve também a quem ainda não entrou.
#include <sqlite3.h>
#include <sys/utsname.h>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/ajuda_service.hpp"
#include "core/services/sistema/backup_service.hpp"

namespace quelta::api {

namespace {

constexpr const char* VERSAO = "0.1.0";

// Clang also defines __GNUC__, so it must be tested first or it would be reported as GCC. The
// answer is fixed at build time and describes the compiler used, not the machine running the
// program.
std::string versao_compilador() {
#if defined(__clang__)
  return "Clang " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__);
#elif defined(__GNUC__)
  return "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__);
#else
  return "C++";
#endif
}

std::string sistema_operacional() {
  utsname u{};
  // If uname fails, the screen shows a dash instead of an error. On success the text looks like
  // "Linux 6.1.0 (x86_64)".
  if (uname(&u) != 0) return "—";
  return std::string(u.sysname) + " " + u.release + " (" + u.machine + ")";
}

Json sobre() {
  database::Sessao s = database::nova_sessao();
  // The company shown is the one with the lowest id. With none registered the optional is empty,
  // and both company fields below become a dash, as they do when the stored text is blank.
  auto empresa = s.consulta("empresas").ordenar("id").limite(1).primeiro();
  auto ou_traco = [](const std::string& v) { return v.empty() ? std::string("—") : v; };
  const std::string cpp = "C++20 (" + versao_compilador() + ")";
  // The SQLite version is asked of the loaded library at run time, unlike the compiler version,
  // which is set at build time.
  return resposta_ok({
      {"produto", "Quelta Zivozo"},
      {"versao", VERSAO},
      {"descricao", "Retaguarda do Quelta PDV — gestão comercial, fiscal e financeira."},
      {"tecnologia", cpp + " · WebKitGTK 4.1 · SQLite " + sqlite3_libversion()},
      {"versao_tecnologia", versao_compilador()},
      {"sistema", sistema_operacional()},
      {"banco", sistema::banco_em_uso(s).string()},
      {"empresa", empresa ? ou_traco(empresa->texto("razao_social")) : "—"},
      {"cnpj", empresa ? ou_traco(empresa->texto("cnpj")) : "—"},
  });
}

}  // namespace

void operacoes_ajuda(Operacoes& t) {
  t.registrar({
      .nome = "indice_ajuda",
      .parametros = {opcional("filtro", "")},
      .livre = true,
      .erros = {erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        Json indice = ajuda::indice(c.args.texto("filtro"));
        // Topics are counted after filtering, and before indice is moved into the answer: two
        // categories with 3 and 2 matching topics give a total of 5.
        size_t total = 0;
        for (const Json& cat : indice) total += cat["topicos"].size();
        return resposta_ok({{"indice", std::move(indice)}, {"total", total}});
      },
  });
  t.registrar({
      .nome = "obter_topico",
      .parametros = {obrigatorio("chave")},
      .livre = true,
      .erros = {erro<ajuda::AjudaInvalidaError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        // Inside this body t is the topic and hides the operations table. An unknown key throws
        // AjudaInvalidaError, which is listed in erros and so becomes an ok false answer.
        const ajuda::Topico& t = ajuda::obter(c.args.texto("chave"));
        Json relacionados = Json::array();
        for (const std::string& k : t.relacionados) {
          // A related key that names no topic is left out, so one stale link does not prevent the
          // topic from opening. Other exceptions still propagate.
          try {
            relacionados.push_back({{"chave", k}, {"titulo", ajuda::obter(k).titulo}});
          } catch (const ajuda::AjudaInvalidaError&) {
          }
        }
        return resposta_ok({{"chave", t.chave},
                            {"categoria", t.categoria},
                            {"titulo", t.titulo},
                            {"palavras_chave", t.palavras_chave},
                            {"partes", ajuda::corpo_em_partes(t.chave)},
                            {"relacionados", std::move(relacionados)}});
      },
  });
  t.registrar({
      .nome = "texto_legal",
      .parametros = {obrigatorio("qual")},
      .livre = true,
      .erros = {erro<ajuda::AjudaInvalidaError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        const std::string qual = c.args.texto("qual");
        // The comparison is exact, with no trimming or case folding: "Termos" is refused. A null
        // pointer marks the unknown name for the check below.
        const ajuda::TextoLegal* t = qual == "termos"        ? &ajuda::termos_de_uso()
                                     : qual == "privacidade" ? &ajuda::politica_de_privacidade()
                                                             : nullptr;
        if (!t) throw ajuda::AjudaInvalidaError("Texto legal desconhecido: " + qual);
        return resposta_ok({{"titulo", t->titulo}, {"texto", t->texto}});
      },
  });
  // No error types are listed, so any exception from sobre, such as a database failure, makes the
  // call itself fail instead of answering ok false.
  t.registrar({
      .nome = "sobre",
      .livre = true,
      .corpo = [](Chamada&) -> Json { return sobre(); },
  });
}

}  // namespace quelta::api
