// Apoio dos testes da janela: um servidor X próprio (Xvfb) com gerenciador de janelas
// (openbox), iniciado uma vez pelo programa de teste, e o que o teste precisa fazer como o
// gerenciador e o usuário fariam: achar a janela pelo título, pedir o fechamento
// (WM_DELETE_WINDOW, o mesmo que o botão fechar do openbox manda), ler o estado e teclar.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace teste_janela {

// Tela X em uso pelo programa de teste (":9x").
const std::string& tela();

// Pasta pessoal provisória (HOME) criada para o programa de teste.
const std::filesystem::path& pasta_pessoal_teste();

// Janela de nível mais alto do cliente com o título dado (WM_NAME ou _NET_WM_NAME).
std::optional<unsigned long> achar_janela(const std::string& titulo);

// Envia WM_DELETE_WINDOW à janela, como o botão fechar do gerenciador.
void pedir_fechamento(unsigned long janela);

// Átomos de _NET_WM_STATE da janela ("_NET_WM_STATE_MAXIMIZED_VERT" ...).
std::vector<std::string> estado_janela(unsigned long janela);

// Tamanho mínimo declarado em WM_NORMAL_HINTS (0,0 se ausente).
std::pair<int, int> tamanho_minimo(unsigned long janela);

// Tamanho atual da janela cliente.
std::pair<int, int> tamanho(unsigned long janela);

// Quantos valores tem _NET_WM_ICON (0 sem ícone).
long valores_icone(unsigned long janela);

// Tecla (nome X: "Return", "Escape") pressionada e solta via XTest na janela com foco.
void teclar(const std::string& tecla);

// Foca a janela (pedido _NET_ACTIVE_WINDOW ao gerenciador).
void focar(unsigned long janela);

// Captura a tela inteira em PNG (import -window root).
void capturar_tela(const std::filesystem::path& arquivo);

// Desvio padrão dos pixels de uma imagem (0 a 1) medido pelo ImageMagick; uma tela lisa, sem a
// página pintada, fica perto de 0.
double desvio_padrao(const std::filesystem::path& imagem);

// Repete `condicao` até ela valer ou o prazo passar.
bool esperar(const std::function<bool()>& condicao,
             std::chrono::milliseconds prazo = std::chrono::seconds(20));

}  // namespace teste_janela
