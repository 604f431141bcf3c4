// Apoio dos testes das telas: os bancos numa pasta provisória, o programa montado como main.cpp
// o monta numa janela de 1024x700 e os gestos do usuário (clicar, digitar, teclar) feitos por
// scripts avaliados na página.
#include "tests/pagina/roteiro.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/database/database.hpp"
#include "core/services/fiscal/fiscal_tabelas_service.hpp"
#include "core/services/servicos/tipo_os_service.hpp"
#include "janela/piloto.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/janela/cenario.hpp"

namespace teste_janela {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path ARTEFATOS = fs::path(QUELTA_BUILD) / "artefatos";

namespace {

// Bancos numa pasta provisória, com o administrador inicial já com senha própria (a troca de
// senha do primeiro acesso é coberta pelos testes da janela).
class Dados : public ::testing::Environment {
 public:
  void SetUp() override {
    char modelo[] = "/tmp/quelta_pagina_XXXXXX";
    pasta_ = mkdtemp(modelo);
    setenv("LOCALAPPDATA", pasta_.c_str(), 1);
    setenv("QUELTA_SENHA_INICIAL", "Teste123", 1);
    quelta::fiscal::registrar_semeador_cfops();
    quelta::tipo_os_service::registrar_semeador_tipos_os();
    quelta::database::inicializar_instalacao();
    VevazoApi api;
    ASSERT_EQ(api.chamar("entrar", json::array({"admin", "Teste123"}))["ok"], true);
    ASSERT_EQ(api.chamar("trocar_senha", json::array({"Teste123", SENHA_ADMIN}))["ok"], true);
  }
  void TearDown() override {
    std::error_code e;
    fs::remove_all(pasta_, e);
  }

 private:
  fs::path pasta_;
};
[[maybe_unused]] ::testing::Environment* const DADOS = ::testing::AddGlobalTestEnvironment(new Dados);

}  // namespace

// O programa como main.cpp o monta, numa janela de 1024x700 (o tamanho mínimo): a thread do
// teste roda o laço da interface e o roteiro faz o papel do usuário em outra thread.
void abrir_programa(const std::function<void(Janela&, VevazoApi&)>& roteiro) {
  VevazoApi api;
  quelta::janela::Parametros p;
  p.pasta_ui = pasta_ui_real();
  p.largura = 1024;
  p.altura = 700;
  p.maximizada = false;
  auto janela = quelta::janela::criar_janela(
      p, [&api](const std::string& op, const std::string& args) { return api.chamar_texto(op, args); });
  api.definir_janela(janela.get());
  janela->ao_pedir_fechamento(
      quelta::janela::tratador_fechamento(*janela, [&api] { return api.fechamento_confirmado(); }));
  quelta::janela::rodar_com_piloto(*janela, [&] { roteiro(*janela, api); },
                                   [](const std::string& e) { ADD_FAILURE() << "roteiro interrompido: " << e; });
  api.definir_janela(nullptr);
}

std::string q(const std::string& s) { return json(s).dump(); }

std::string texto(Janela& j, const std::string& seletor) {
  return json::parse(js(j, "(function(){var e=document.querySelector(" + q(seletor) +
                               ");return e?e.textContent.trim():null;})()"))
      .get<std::string>();
}
bool existe(Janela& j, const std::string& seletor) {
  return js(j, "!!document.querySelector(" + q(seletor) + ")") == "true";
}
void clicar(Janela& j, const std::string& seletor) {
  js(j, "document.querySelector(" + q(seletor) + ").click();true");
}
// Digita no campo como o usuário: valor e o evento input (a busca reage a ele).
void digitar(Janela& j, const std::string& seletor, const std::string& valor) {
  js(j, "(function(){var e=document.querySelector(" + q(seletor) + ");e.focus();e.value=" + q(valor) +
            ";e.dispatchEvent(new Event('input',{bubbles:true}));})();true");
}
std::string valor(Janela& j, const std::string& seletor) {
  return json::parse(js(j, "document.querySelector(" + q(seletor) + ").value")).get<std::string>();
}
// Textos das células de uma coluna da lista, linha a linha.
json coluna(Janela& j, int n) {
  return json::parse(js(j, "Array.from(document.querySelectorAll('#lista-tabela tbody tr[data-id]'))"
                           ".map(function(tr){return tr.children[" + std::to_string(n) + "].textContent;})"));
}
std::string linha_com(const std::string& texto_da_linha) {
  return "Array.from(document.querySelectorAll('#lista-tabela tbody tr[data-id]')).find(function(tr){"
         "return tr.textContent.includes(" + q(texto_da_linha) + ");})";
}
void clicar_na_linha(Janela& j, const std::string& texto_da_linha, const std::string& botao) {
  // Ação que não está à vista na linha mora no menu "Mais": abre o menu e clica nela, como o usuário.
  js(j, "(function(){var tr=" + linha_com(texto_da_linha) + ";var b=tr.querySelector(" + q(botao) +
            ");if(!b){tr.querySelector('.acao-mais').click();b=tr.querySelector(" + q(botao) + ");}b.click();})();true");
}

void entrar(Janela& j, const std::string& login, const std::string& senha) {
  ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-login').hidden === false"));
  js(j, "document.querySelector('#login-usuario').value=" + q(login) +
            ";document.querySelector('#login-senha').value=" + q(senha) +
            ";document.querySelector('#form-login').requestSubmit();true");
  ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-sistema').hidden === false"));
}

void abrir_tela(Janela& j, const std::string& id, const std::string& titulo) {
  ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-tela=\"" + id + "\"]')")) << id;
  clicar(j, "[data-tela=\"" + id + "\"]");
  ASSERT_TRUE(esperar_js(j, "(document.querySelector('#tela-titulo')||{}).textContent === " + q(titulo))) << titulo;
}

bool form_aberto(Janela& j) { return existe(j, "#form-registro"); }

void aceitar_dialogo_salvar() {
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela("Salvar arquivo")).has_value(); });
  ASSERT_TRUE(w) << "o diálogo de salvar não apareceu";
  focar(*w);
  std::this_thread::sleep_for(700ms);
  teclar("Return");
}

void escolher_no_dialogo(const std::string& titulo, const std::string& caminho) {
  std::optional<unsigned long> d;
  ASSERT_TRUE(esperar([&] { return (d = achar_janela(titulo)).has_value(); }, 20s)) << titulo;
  focar(*d);
  std::this_thread::sleep_for(700ms);
  for (char c : caminho) {
    const std::string tecla = c == '/' ? "slash" : c == '.' ? "period" : std::string(1, c);
    teclar(tecla);
    std::this_thread::sleep_for(30ms);
  }
  std::this_thread::sleep_for(500ms);
  teclar("Return");
}

// Captura só a janela, depois de a página ter tempo de pintar (pintura por software no Xvfb).
void capturar(const std::string& nome) {
  std::this_thread::sleep_for(1200ms);
  const auto w = achar_janela("Quelta Zivozo");
  ASSERT_TRUE(w);
  fs::create_directories(ARTEFATOS);
  const std::string comando = "import -display " + tela() + " -window " + std::to_string(*w) + " '" +
                              (ARTEFATOS / nome).string() + "'";
  ASSERT_EQ(std::system(comando.c_str()), 0) << comando;
  EXPECT_GT(desvio_padrao(ARTEFATOS / nome), 0.1) << nome << " saiu sem a página pintada";
}

json registros(VevazoApi& api, const std::string& chave) {
  return api.chamar("listar_cadastro", json::array({chave, "", true}))["registros"];
}

}  // namespace teste_janela

namespace teste_janela {

json chamar_como_admin(const std::string& operacao, const json& argumentos) {
  // Uma ponte própria, autenticada uma vez: a da janela continua sem operador até o login na tela.
  static VevazoApi* admin = [] {
    auto* a = new VevazoApi;
    a->chamar("entrar", json::array({"admin", SENHA_ADMIN}));
    return a;
  }();
  return admin->chamar(operacao, argumentos);
}

unsigned long janela_x(const std::string& titulo) {
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela(titulo)).has_value(); });
  if (!w) throw std::runtime_error("janela não apareceu: " + titulo);
  return *w;
}

// Cabeçalhos e células da lista como a tela desenha, sem a coluna de ações.
json tabela_desenhada(Janela& j) {
  return json::parse(js(j, R"((function(){
    var t = function(e){ return e.textContent.trim(); };
    var cab = Array.from(document.querySelectorAll('#lista-tabela thead th')).map(t).slice(0, -1);
    var linhas = Array.from(document.querySelectorAll('#lista-tabela tbody tr[data-id]')).map(function(tr){
      return Array.from(tr.children).map(t).slice(0, -1); });
    return [cab].concat(linhas); })())"));
}

// Exporta pelo botão da lista e devolve o arquivo gravado (o caminho vem no aviso).
std::filesystem::path exportar_pela_tela(Janela& j, const std::string& formato) {
  js(j, "document.querySelector('#aviso') && (document.querySelector('#aviso').textContent = '');true");
  clicar(j, ".botao-exportar");
  clicar(j, ".acoes-mais [data-formato=" + formato + "]");
  aceitar_dialogo_salvar();
  EXPECT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent.startsWith('Arquivo salvo em ')"));
  const std::string aviso = texto(j, "#aviso");
  return std::filesystem::path(aviso.substr(std::string("Arquivo salvo em ").size()));
}

}  // namespace teste_janela
