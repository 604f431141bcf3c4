// Ponte de mentira para os testes da janela: responde às operações de login e de janela como
// a ponte de verdade responderia (mesmas chaves, mesmas mensagens) e anota cada chamada, para
// o teste conferir o que a página mandou. Chamada das threads de trabalho da janela.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "janela/janela.hpp"

namespace teste_janela {

using json = nlohmann::json;

// Every call goes through despachar(): it parses the arguments, logs them, tries extras and only
// then the built-in operations. The log and the login state have separate mutexes, and an extra
// runs with neither held, so a slow one does not hold up other calls.
class PonteFalsa {
 public:
  // Configuração do cenário (antes de abrir a janela).
  std::vector<json> empresas = {{{"id", 1}, {"cnpj", "12345678000195"}, {"razao_social", "Padaria Boa Massa Ltda"}}};
  // A successful trocar_senha overwrites this, so the next entrar must use the new password.
  std::string senha = "segredo";
  bool primeiro_acesso = false;
  std::string cor_primaria = "#1E3A5F";
  // Operações extras do cenário: devolve o texto JSON, ou lança para rejeitar.
  std::map<std::string, std::function<std::string(const json&)>> extras;

  quelta::janela::Janela* janela = nullptr;
  // Atomic because a worker thread sets it while tests read it directly, without taking estado_.
  std::atomic<bool> confirmado{false};

  // The returned function keeps a bare this, so the bridge must outlive the window that calls it.
  quelta::janela::Despachante despachante() {
    return [this](const std::string& op, const std::string& args) { return despachar(op, args); };
  }

  // Calls are logged before they are answered, so refused and throwing ones count too.
  int chamadas(const std::string& op) {
    std::lock_guard t(m_);
    int n = 0;
    for (const auto& [nome, _] : registro_) n += nome == op;
    return n;
  }

  // Searches from the end, so the latest call wins. A null means the operation was never called,
  // unlike [], which is a call without arguments.
  json argumentos(const std::string& op) {
    std::lock_guard t(m_);
    for (auto i = registro_.rbegin(); i != registro_.rend(); ++i) {
      if (i->first == op) return i->second;
    }
    return nullptr;
  }

 private:
  std::string despachar(const std::string& op, const std::string& texto) {
    const json args = json::parse(texto);
    {
      std::lock_guard t(m_);
      // The inner block releases m_ here, before an extra or a built-in operation runs.
      registro_.emplace_back(op, args);
    }
    // Extras win over built-in names: an extra called "entrar" replaces the login below.
    if (auto e = extras.find(op); e != extras.end()) return e->second(args);
    std::lock_guard t(estado_);
    if (op == "status") return status().dump();
    if (op == "listar_empresas_instaladas") return json{{"ok", true}, {"empresas", empresas}}.dump();
    if (op == "entrar") {
      // The company is optional: ["maria","segredo"] keeps the current one, while
      // ["maria","segredo",2] selects id 2.
      if (args.size() > 2 && args[2].is_number_integer()) empresa_ativa_ = args[2].get<int>();
      // The size test comes first so that a short array is never indexed.
      if (args.size() < 2 || args[0] != "maria" || args[1] != senha) {
        return json{{"ok", false}, {"erro", "Usuário ou senha inválidos."}}.dump();
      }
      logado_ = true;
      // Must follow logado_ = true, or sessao() would answer only autenticado: false.
      json r = sessao();
      r["ok"] = true;
      r["acoes"] = json::array();
      r["acoes_controladas"] = json::array();
      return r.dump();
    }
    if (op == "sair") {
      logado_ = false;
      return json{{"ok", true}}.dump();
    }
    if (op == "trocar_senha") {
      // A refusal is a normal answer with ok false; only an exception rejects the page's promise.
      if (!logado_) return json{{"ok", false}, {"erro", "Ninguém está autenticado."}}.dump();
      if (args.at(0) != senha) return json{{"ok", false}, {"erro", "Senha atual incorreta."}}.dump();
      senha = args.at(1).get<std::string>();
      primeiro_acesso = false;
      return json{{"ok", true}}.dump();
    }
    if (op == "trocar_empresa") {
      if (!logado_) {
        return json{{"ok", false}, {"erro", "Faça login para continuar."}, {"requer_login", true}}.dump();
      }
      empresa_ativa_ = args.at(0).get<int>();
      return status().dump();
    }
    if (op == "fechar") {
      // Set before destruir(), so the confirmation is already readable when the window goes away.
      confirmado = true;
      if (janela != nullptr) janela->destruir();
      return "null";
    }
    if (op == "minimizar") {
      if (janela != nullptr) janela->minimizar();
      return "null";
    }
    if (op == "fechamento_confirmado") return confirmado ? "true" : "false";
    throw std::runtime_error("Operação desconhecida: " + op);
  }

  json sessao() const {
    if (!logado_) return {{"autenticado", false}};
    return {{"autenticado", true}, {"id", 7},       {"nome", "Maria Oliveira"},
            {"login", "maria"},    {"grupo", "Gerência"}, {"primeiro_acesso", primeiro_acesso},
            {"permissoes", json::array()}};
  }

  // Reads the login state without locking; despachar() already holds estado_. An active id with no
  // matching company gives null company fields.
  json status() const {
    json empresa = nullptr;
    for (const auto& e : empresas) {
      if (e["id"] == empresa_ativa_) empresa = e;
    }
    return {{"ok", true},
            {"operador", logado_ ? "Maria Oliveira" : "—"},
            {"terminal", "Videro"},
            {"versao", "0.1.0"},
            {"cor_primaria", cor_primaria},
            {"sessao", sessao()},
            {"acoes", json::array()},
            {"acoes_controladas", json::array()},
            {"empresa_ativa_id", empresa.is_null() ? json(nullptr) : empresa["id"]},
            {"empresa_razao_social", empresa.is_null() ? json(nullptr) : empresa["razao_social"]},
            {"empresa_cnpj", empresa.is_null() ? json(nullptr) : json("12.345.678/0001-95")}};
  }

  std::mutex m_;
  std::mutex estado_;
  std::vector<std::pair<std::string, json>> registro_;
  bool logado_ = false;
  int empresa_ativa_ = 1;
};

}  // namespace teste_janela
