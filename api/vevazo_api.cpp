// A ponte: liga os argumentos aos parâmetros da operação, roda a guarda pela tabela e só então o
// corpo, e transforma os erros nomeados pela operação em `ok` false. Nenhum erro sai daqui a não
// ser como FalhaChamada: uma chamada ruim falha sozinha e o processo segue.
#include "api/vevazo_api.hpp"

#include "api/areas.hpp"
#include "api/operacao.hpp"
#include "core/database/registro.hpp"
#include "core/comum/json_limitado.hpp"
#include "core/services/usuarios/usuario_service.hpp"
#include "janela/janela.hpp"

namespace quelta::api {

namespace {

// Os valores são movidos da chamada para os argumentos, nunca copiados: uma cópia de árvore é
// recursiva, e o texto da página só tem a profundidade limitada na leitura.
Argumentos ligar(const Operacao& op, Json recebidos) {
  Argumentos a;
  std::vector<bool> ligado(op.parametros.size(), false);
  if (recebidos.is_array()) {
    if (recebidos.size() > op.parametros.size())
      throw FalhaChamada(op.nome + " recebe no máximo " + std::to_string(op.parametros.size()) +
                         " argumento(s); vieram " + std::to_string(recebidos.size()) + ".");
    for (size_t i = 0; i < recebidos.size(); ++i) {
      a.definir(op.parametros[i].nome, std::move(recebidos[i]));
      ligado[i] = true;
    }
  } else if (recebidos.is_object()) {
    for (auto& [nome, valor] : recebidos.items()) {
      size_t i = 0;
      while (i < op.parametros.size() && op.parametros[i].nome != nome) ++i;
      if (i == op.parametros.size())
        throw FalhaChamada(op.nome + " não tem o argumento '" + nome + "'.");
      a.definir(nome, std::move(valor));
      ligado[i] = true;
    }
  } else if (!recebidos.is_null()) {
    throw FalhaChamada("Os argumentos de " + op.nome + " devem vir numa lista ou num mapa.");
  }
  for (size_t i = 0; i < op.parametros.size(); ++i) {
    if (ligado[i]) continue;
    const Parametro& p = op.parametros[i];
    if (!p.padrao) throw FalhaChamada("Falta o argumento '" + p.nome + "' de " + op.nome + ".");
    a.definir(p.nome, *p.padrao);
  }
  return a;
}

// Resposta de um erro que a operação nomeia: a mensagem vai sem mudança; uma falta de permissão
// levanta sem_permissao. Nunca requer_login: um AutenticacaoError do corpo (senha atual errada,
// supervisor recusado) não é falta de login, e mandar a página à tela de entrada derrubaria o
// operador.
Json resposta_do_erro(const std::exception& e) {
  Json r = resposta_erro(e.what());
  if (dynamic_cast<const PermissaoNegadaError*>(&e) != nullptr) r["sem_permissao"] = true;
  return r;
}

// `texto`: quem pede a resposta em texto (a janela). Uma operação de corpo_texto escreve ali e
// devolve nulo; sem `texto`, o texto dela é lido como Json.
Json executar(const Operacao& op, Json recebidos, EstadoPonte& estado, std::string* texto) {
  Argumentos args = ligar(op, std::move(recebidos));
  // O operador é lido uma vez no começo: uma chamada que corre junto com entrar/sair vê um só.
  Chamada chamada(op, args, estado, estado.operador.load());
  if (!op.livre) {
    const std::optional<database::Registro>& operador = chamada.operador();
    // Nesta ordem: sem login nada mais é lido (nem os argumentos da ação); depois a troca de
    // senha do primeiro acesso, que a página pede mas só a ponte pode garantir; por fim a ação.
    if (!operador)
      return erro_acesso(AutenticacaoError(op.mensagem_sem_login.empty() ? "Faça login para continuar."
                                                                           : op.mensagem_sem_login));
    if (operador->booleano("primeiro_acesso") && !op.antes_da_troca_de_senha)
      return erro_troca_de_senha_pendente();
    try {
      // A regra grava nos argumentos o valor normalizado que o corpo vai ler.
      std::optional<std::string> acao = op.acao ? op.acao(args) : std::nullopt;
      exigir_acao(operador, acao);
    } catch (const PermissaoNegadaError& e) {
      return erro_acesso(e);
    } catch (const ValorInvalidoError& e) {
      // Argumento que a guarda não sabe nomear: recusado, nunca tomado por ação livre.
      return erro_acesso(e);
    }
  }
  try {
    if (op.corpo) return op.corpo(chamada);
    if (!texto) return Json::parse(op.corpo_texto(chamada));
    *texto = op.corpo_texto(chamada);
    return Json();
  } catch (const std::exception& e) {
    if (op.nomeia(e)) return resposta_do_erro(e);
    throw;
  }
}

}  // namespace

VevazoApi::VevazoApi(janela::Janela* janela)
    : estado_(std::make_unique<EstadoPonte>()), operacoes_(std::make_unique<Operacoes>()) {
  estado_->janela.store(janela);
  for (RegistrarArea registrar : AREAS) registrar(*operacoes_);
}

VevazoApi::~VevazoApi() = default;

Json VevazoApi::chamar(std::string_view operacao, Json argumentos) {
  return responder(operacao, std::move(argumentos), nullptr);
}

Json VevazoApi::responder(std::string_view operacao, Json argumentos, std::string* texto) {
  const Operacao* op = operacoes_->procurar(operacao);
  if (op == nullptr) throw FalhaChamada("Operação desconhecida: " + std::string(operacao) + ".");
  try {
    return executar(*op, std::move(argumentos), *estado_, texto);
  } catch (const FalhaChamada&) {
    throw;
  } catch (const std::exception& e) {
    throw FalhaChamada(e.what());
  } catch (...) {
    throw FalhaChamada("Falha inesperada em " + op->nome + ".");
  }
}

std::string VevazoApi::chamar_texto(const std::string& operacao, const std::string& argumentos_json) {
  Json argumentos;
  try {
    if (!argumentos_json.empty()) argumentos = ler_json_limitado(argumentos_json);
  } catch (const JsonRecusadoError& e) {
    throw FalhaChamada("Os argumentos de " + operacao + ": " + e.what());
  }
  std::string texto;
  Json r = responder(operacao, std::move(argumentos), &texto);
  if (r.is_null()) return texto;  // a operação já escreveu a resposta
  // Texto que não é UTF-8 válido (vindo de um arquivo antigo) sai com o caractere de troca em vez
  // de derrubar a resposta inteira.
  return r.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void VevazoApi::definir_janela(janela::Janela* janela) { estado_->janela.store(janela); }

bool VevazoApi::fechamento_confirmado() const { return estado_->fechamento_confirmado.load(); }

std::optional<std::string> VevazoApi::perguntar_onde_salvar(const std::string& sugestao) const {
  return janela::perguntar_onde_salvar(estado_->janela.load(), sugestao);
}

std::optional<int64_t> VevazoApi::operador_id() const {
  std::shared_ptr<const Operador> o = estado_->operador.load();
  if (!o) return std::nullopt;
  return o->id;
}

Operacoes& VevazoApi::operacoes() { return *operacoes_; }
const Operacoes& VevazoApi::operacoes() const { return *operacoes_; }

}  // namespace quelta::api
