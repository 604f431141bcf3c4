// Apoio dos testes das telas na janela de verdade (WebKitGTK sob Xvfb) com a ponte de verdade
// (VevazoApi sobre bancos SQLite numa pasta provisória, com o administrador já de senha própria):
//   abrir_programa([](Janela& j, VevazoApi& api) { entrar(j, "admin", SENHA_ADMIN); ... });
// O roteiro roda numa thread própria, fazendo o papel do usuário; a do teste roda a interface.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "api/vevazo_api.hpp"
#include "janela/janela.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/janela/cenario.hpp"

namespace teste_janela {

using quelta::api::VevazoApi;
using quelta::janela::Janela;
using nlohmann::json;

inline const char* const SENHA_ADMIN = "Balcao#2026";
// Pasta das capturas de tela (build/artefatos).
extern const std::filesystem::path ARTEFATOS;

// O programa numa janela de 1024x700 (o tamanho mínimo); volta quando o roteiro acabou.
void abrir_programa(const std::function<void(Janela&, VevazoApi&)>& roteiro);

// Texto JSON de uma cadeia, para montar scripts.
std::string q(const std::string& s);
// textContent aparado do primeiro elemento do seletor.
std::string texto(Janela& j, const std::string& seletor);
bool existe(Janela& j, const std::string& seletor);
void clicar(Janela& j, const std::string& seletor);
// Digita no campo como o usuário: valor e o evento input (a busca reage a ele).
void digitar(Janela& j, const std::string& seletor, const std::string& valor);
std::string valor(Janela& j, const std::string& seletor);
// Textos das células da coluna n da lista, linha a linha.
json coluna(Janela& j, int n);
// Expressão JavaScript da linha da lista que contém o texto.
std::string linha_com(const std::string& texto_da_linha);
void clicar_na_linha(Janela& j, const std::string& texto_da_linha, const std::string& botao);
void entrar(Janela& j, const std::string& login, const std::string& senha);
void abrir_tela(Janela& j, const std::string& id, const std::string& titulo);
bool form_aberto(Janela& j);
// Diálogos nativos: aceita a sugestão do de salvar (Downloads da pasta pessoal do teste) com
// Enter; no de abrir com o título dado, digita o caminho no campo de local do GTK (só letras
// minúsculas, dígitos, barras e pontos: teclas sem Shift).
void aceitar_dialogo_salvar();
void escolher_no_dialogo(const std::string& titulo, const std::string& caminho);
// Captura só a janela, depois de a página ter tempo de pintar, e confere que saiu pintada.
void capturar(const std::string& nome);
// A operação numa ponte à parte, com o administrador autenticado (preparar dados sem entrar na
// ponte da janela).
json chamar_como_admin(const std::string& operacao, const json& argumentos);
// listar_cadastro com inativos, direto na ponte.
json registros(VevazoApi& api, const std::string& chave);

// A janela X com esse título (espera ela aparecer).
unsigned long janela_x(const std::string& titulo = "Quelta Zivozo");
using apoio::ler_arquivo;
// Cabeçalhos e células da lista como a tela desenha, sem a coluna de ações.
json tabela_desenhada(Janela& j);
// Exporta pelo botão da lista e devolve o arquivo gravado (o caminho vem no aviso).
std::filesystem::path exportar_pela_tela(Janela& j, const std::string& formato);

}  // namespace teste_janela
