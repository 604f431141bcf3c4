// Operações da remessa e do retorno CNAB: prévia, arquivo de teste e geração (perguntando onde
// salvar), conferência do retorno (perguntando qual arquivo abrir) e a aplicação do mesmo arquivo
// que foi conferido.
#include <openssl/evp.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <iterator>
#include <mutex>

#include <nlohmann/json.hpp>

#include "api/areas.hpp"
#include "core/comum/arquivo.hpp"
#include "core/database/database.hpp"
#include "core/services/cobranca/cnab_service.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

namespace {

namespace bs = boleto_service;
using database::Sessao;

const char* const ACAO = "documento:remessas";

std::vector<TipoErro> erros_cnab() {
  return {erro<BoletoServiceError>(), erro<cobranca::RetornoInvalidoError>(),
          erro<ArgumentoInvalidoError>(), erro<GravacaoArquivoError>()};
}

std::string sha256(std::string_view bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(d), n);
}

// Os retornos conferidos em cada ponte (uma por janela aberta): caminho -> resumo dos bytes lidos
// na conferência. A aplicação só aceita o arquivo cujos bytes são os que o operador viu conferidos.
class Conferidos {
 public:
  void guardar(const EstadoPonte* ponte, const std::string& caminho, std::string resumo) {
    std::lock_guard<std::mutex> g(m_);
    vistos_[{ponte, caminho}] = std::move(resumo);
  }
  bool confere(const EstadoPonte* ponte, const std::string& caminho, const std::string& resumo) {
    std::lock_guard<std::mutex> g(m_);
    auto it = vistos_.find({ponte, caminho});
    return it != vistos_.end() && it->second == resumo;
  }

 private:
  std::mutex m_;
  std::map<std::pair<const EstadoPonte*, std::string>, std::string> vistos_;
};

Conferidos& conferidos() {
  static Conferidos c;
  return c;
}

// Grava o conteúdo (Latin-1: a limpeza deixa só ASCII, que são os mesmos bytes).
std::string gravar(Chamada& c, const std::string& caminho, const std::string& conteudo) {
  const auto se_existir = c.estado.janela.load() ? arquivo::SeExistir::Substituir : arquivo::SeExistir::NovoNome;
  return arquivo::gravar(caminho, conteudo, se_existir).caminho;
}

void registrar(Operacoes& t, std::string nome, std::vector<Parametro> parametros, Corpo corpo) {
  t.registrar({.nome = std::move(nome),
               .parametros = std::move(parametros),
               .acao = acao_fixa(ACAO),
               .erros = erros_cnab(),
               .corpo = std::move(corpo)});
}

Json sem(Json j, const char* chave) {
  j.erase(chave);
  return j;
}

}  // namespace

void operacoes_cnab(Operacoes& t) {
  registrar(t, "previa_remessa", {obrigatorio("conta_id")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    return mesclar(bs::previa_remessa(s, c.args.inteiro("conta_id")));
  });

  registrar(t, "simular_remessa", {obrigatorio("conta_id")}, [](Chamada& c) -> Json {
    Sessao s = database::nova_sessao();
    const Json r = bs::simular_remessa(s, c.args.inteiro("conta_id"));
    std::optional<std::string> caminho = c.perguntar_onde_salvar("TESTE-" + r["nome_arquivo"].get<std::string>());
    if (!caminho) return resposta_cancelada();
    Json resposta = sem(r, "conteudo");
    resposta["caminho"] = gravar(c, *caminho, r["conteudo"].get<std::string>());
    return mesclar(resposta);
  });

  registrar(t, "gerar_remessa", {obrigatorio("conta_id")}, [](Chamada& c) -> Json {
    const int64_t conta_id = c.args.inteiro("conta_id");
    Sessao s = database::nova_sessao();
    const Json previa = bs::previa_remessa(s, conta_id);
    if (previa["quantidade"].get<int64_t>() == 0) {
      return resposta_erro("Nenhum boleto emitido e nenhuma instrução pendente nesta conta.");
    }
    // O nome sugerido é o da próxima sequência da conta, no dia de hoje.
    const auto conta = s.obter("contas_cobranca", conta_id);
    cobranca::CedenteRemessa proxima{.numero_remessa = conta->inteiro("numero_remessa_atual") + 1};
    std::optional<std::string> caminho = c.perguntar_onde_salvar(cobranca::nome_do_arquivo(proxima));
    if (!caminho) return resposta_cancelada();
    // A remessa só existe no banco de dados com o arquivo no disco: falha ao gravar desfaz tudo,
    // e um commit que falha depois apaga o arquivo, para que nada não registrado seja enviado.
    Json r;
    std::string gravado;
    try {
      r = bs::gerar_remessa(s, conta_id);
      gravado = gravar(c, *caminho, r["conteudo"].get<std::string>());
      auto registro = s.obter("remessas_boleto", r["remessa_id"].get<int64_t>());
      registro->definir("caminho_arquivo", Valor(gravado));
      s.commit();
    } catch (...) {
      s.rollback();
      if (!gravado.empty()) {
        std::error_code e;
        std::filesystem::remove(gravado, e);
      }
      throw;
    }
    Json resposta = sem(r, "conteudo");
    resposta["caminho"] = gravado;
    return mesclar(resposta);
  });

  registrar(t, "conferir_retorno_cnab", {opcional("caminho", "")}, [](Chamada& c) -> Json {
    std::string caminho = c.args.texto("caminho");
    if (caminho.empty()) {
      janela::Janela* j = c.estado.janela.load();
      if (j == nullptr) return resposta_cancelada();
      auto escolhido = j->escolher_arquivo("Abrir retorno do banco",
                                           {{"Retorno do banco (*.ret;*.txt;*.crt)", {"*.ret", "*.txt", "*.crt"}},
                                            {"Todos os arquivos (*.*)", {"*"}}});
      if (!escolhido || escolhido->empty()) return resposta_cancelada();
      caminho = *escolhido;
    }
    std::string erro;
    const auto bytes = arquivo::ler(caminho, erro);
    if (!bytes) return resposta_erro("Não foi possível ler o arquivo: " + erro);
    Sessao s = database::nova_sessao();
    Json r = cnab_service::conferir_retorno(s, *bytes);
    conferidos().guardar(&c.estado, caminho, sha256(*bytes));
    r["caminho"] = caminho;
    return mesclar(r);
  });

  registrar(t, "aplicar_retorno_cnab", {obrigatorio("caminho"), opcional("conta_caixa_id", nullptr)},
            [](Chamada& c) -> Json {
              const std::string caminho = c.args.texto("caminho");
              const std::optional<int64_t> conta = c.args.inteiro_opcional("conta_caixa_id");
              std::string erro;
              const auto bytes = arquivo::ler(caminho, erro);
              if (!bytes) return resposta_erro("Não foi possível ler o arquivo: " + erro);
              if (!conferidos().confere(&c.estado, caminho, sha256(*bytes))) {
                return resposta_erro(
                    "O arquivo não é o que foi conferido (mudou depois da conferência, ou não foi "
                    "conferido nesta sessão). Confira o retorno de novo antes de aplicar.");
              }
              Sessao s = database::nova_sessao();
              return mesclar(cnab_service::aplicar_retorno(s, *bytes, conta));
            });
}

}  // namespace quelta::api
