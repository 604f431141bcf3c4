// Fuzz da ponte: texto JSON qualquer como argumentos de uma operação, pelo mesmo caminho do
// despachante da janela (chamar_texto). O primeiro byte escolhe a operação; o resto é o JSON.
// Só entram as operações que rodam sem arquivo: as que pedem login (a ligação dos argumentos e
// a regra da ação rodam antes da guarda, que recusa sem tocar no banco) e as livres que não
// abrem banco. A pasta de dados aponta para uma pasta provisória, caso alguma o faça.
// Invariantes: só FalhaChamada sai da chamada; a resposta é JSON; ninguém fica autenticado.
// Entradas grandes (fuzz/ponte.opcoes) e uma semente com 100 mil níveis de aninhamento: a
// leitura recusa a profundidade antes de montar a árvore, e o processo segue.
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "api/operacao.hpp"
#include "api/vevazo_api.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;
using namespace quelta::api;

namespace {

// Livres que não abrem banco nem arquivo.
const std::set<std::string> LIVRES_SEM_ARQUIVO = {"minimizar", "fechar", "fechamento_confirmado",
                                                  "sair", "esquema_configuracao",
                                                  "permissoes_disponiveis"};

VevazoApi* ponte = nullptr;
struct Escolhida {
  std::string nome;
  bool livre;
};
std::vector<Escolhida> operacoes;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char modelo[] = "/tmp/quelta-fuzz-ponte-XXXXXX";
  const char* pasta = mkdtemp(modelo);
  if (pasta == nullptr) std::abort();
  setenv("LOCALAPPDATA", pasta, 1);
  // Vazia no fim, ela some; se algo a escreveu, fica para ver o quê.
  std::atexit([] { rmdir(modelo); });
  ponte = new VevazoApi();
  for (const Operacao& op : ponte->operacoes().todas())
    if (!op.livre || LIVRES_SEM_ARQUIVO.count(op.nome)) operacoes.push_back({op.nome, op.livre});
  // Mesmo sem o corpus, cada rodada passa uma vez pela profundidade que já derrubou o processo.
  try {
    ponte->chamar_texto(operacoes.front().nome, std::string(100000, '['));
    FUZZ_EXIGIR(false);
  } catch (const FalhaChamada&) {
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  if (tamanho == 0) return 0;
  const Escolhida& operacao = operacoes[dados[0] % operacoes.size()];
  const std::string argumentos(quelta::fuzz::como_texto(dados + 1, tamanho - 1));
  try {
    const std::string resposta = ponte->chamar_texto(operacao.nome, argumentos);
    const Json r = Json::parse(resposta);
    FUZZ_EXIGIR(r.is_null() || r.is_boolean() || (r.is_object() && r.contains("ok")));
    if (r.is_object() && !r.value("ok", true)) FUZZ_EXIGIR(r.contains("erro"));
    // Sem login, nenhuma operação que o pede chega ao corpo: a resposta é a recusa da guarda.
    if (!operacao.livre)
      FUZZ_EXIGIR(r.is_object() && r.value("ok", true) == false && r.value("requer_login", false));
  } catch (const FalhaChamada&) {
  }
  FUZZ_EXIGIR(!ponte->operador_id().has_value());
  return 0;
}
